// The VST2 plug-in host driving this build's own VST2 DLL, loaded with
// LoadLibrary and started through its real export.
#include "plugkit/host/vst.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <string>

using namespace plugkit;
using namespace vst2;

namespace {

// Host callback handed to the plug-in's entry point. It answers only the version query, with
// kVstVersion, and returns 0 for every other opcode, so the plug-in sees a host that offers
// nothing else.
intptr_t VST2_CALL quietHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

using MainProc = AEffect*(VST2_CALL*)(audioMasterCallback);

// The build hands over a Unix path; wine maps the root to drive Z:.
std::string windowsPath(std::string path)
{
    // Only absolute paths are rewritten. For example, "/tmp/a.dll" becomes "Z:/tmp/a.dll" and then
    // "Z:\tmp\a.dll". A relative path, or one that already starts with a drive letter, comes back
    // unchanged.
    if (!path.empty() && path[0] == '/') {
        path = "Z:" + path;
        for (char& c : path)
            if (c == '/')
                c = '\\';
    }
    return path;
}

std::string toText(const Vec<char>& text)
{
    // A null pointer is replaced by a literal so the string constructor never receives null. The
    // copy is bounded by length(), so the text need not end in a NUL.
    return std::string(text.ptr() == nullptr ? "" : text.ptr(), text.length());
}

std::string failureText(HostResult r)
{
    // Turning a result into text lets EXPECT_EQ compare exact failure messages. A call that
    // wrongly succeeds shows up as "(success)" in the mismatch.
    return r.ok() ? std::string("(success)") : std::string(r.failure);
}

// Each test loads the DLL afresh, takes an AEffect from its VSTPluginMain export and wraps it in a
// VSTPluginHost. TearDown undoes these steps in reverse order.
class VstDll : public ::testing::Test {
protected:
    void SetUp() override
    {
        dll_ = LoadLibraryA(windowsPath(TARROWIN_VST2_DLL).c_str());
        ASSERT_NE(dll_, nullptr) << TARROWIN_VST2_DLL;
        // GetProcAddress returns a generic function pointer, so it is cast through void* before
        // being reinterpreted as the VST2 entry signature.
        auto entry = reinterpret_cast<MainProc>(reinterpret_cast<void*>(GetProcAddress(dll_, "VSTPluginMain")));
        ASSERT_NE(entry, nullptr);
        // The entry point is called once with quietHost. The magic check confirms the returned
        // struct really is an AEffect before the host is built on it.
        effect_ = entry(&quietHost);
        ASSERT_NE(effect_, nullptr);
        ASSERT_EQ(effect_->magic, kEffectMagic);
        host_ = createObject<VSTPluginHost>(effect_);
    }
    void TearDown() override
    {
        // shutDown is refused while the plug-in is resumed, as AudioOnlyWhileResumed shows, so
        // teardown suspends first whenever a test left it running.
        if (host_ != nullptr) {
            if (!host_->suspended()) {
                EXPECT_TRUE(host_->suspend().ok());
            }
            EXPECT_TRUE(host_->shutDown().ok());
        }
        // This is reached even when host_ stayed null because an assertion in SetUp returned
        // early.
        destroyObject(host_);
        // The library is freed last because the effect's code and data live inside it.
        if (dll_ != nullptr)
            FreeLibrary(dll_);
    }

    HMODULE dll_ = nullptr;
    AEffect* effect_ = nullptr;
    VSTPluginHost* host_ = nullptr;
};

} // namespace

TEST_F(VstDll, TextsAndChunks)
{
    Vec<char> text;
    // The same Vec is refilled by each of the three queries; the exact comparisons show that no
    // earlier text is left behind.
    ASSERT_TRUE(host_->productText(text).ok());
    EXPECT_EQ(toText(text), "Korvelle Tarrowin II");
    ASSERT_TRUE(host_->effectNameText(text).ok());
    EXPECT_EQ(toText(text), "Tarrowin II");
    ASSERT_TRUE(host_->vendorText(text).ok());
    EXPECT_EQ(toText(text), "Korvelle");

    // The product keeps its state as programs and parameters.
    Vec<uint8_t> bytes;
    // Going through failureText lets the exact refusal message be compared rather than just a
    // failed status.
    EXPECT_EQ(failureText(host_->storeChunk(bytes)), "This VST doesn't support chunks");
}

TEST_F(VstDll, ParametersRoundTrip)
{
    // The product's 14 parameters; the two note lengths are integers and the
    // two sync switches booleans, which keep only their ends exactly.
    ASSERT_EQ(effect_->numParams, 14);
    // The false entries, at indices 1, 5, 8 and 9, are the four discrete parameters that only get
    // the end values.
    const bool continuous[14] = {true, false, true,  true, true, false, true,
                                 true, false, false, true, true, true,  true};
    for (int32_t index = 0; index < 14; ++index) {
        for (float v : {0.0f, 0.25f, 0.5f, 1.0f}) {
            // For example, index 1 runs only v = 0 and v = 1. The values 0.25 and 0.5 are skipped
            // because a discrete parameter would not return them exactly.
            if (!continuous[index] && v != 0.0f && v != 1.0f)
                continue;
            SCOPED_TRACE(std::to_string(index) + " " + std::to_string(v));
            ASSERT_TRUE(host_->writeParameter(index, v).ok());
            // got starts at -1, outside the written range, so a read that reports ok but leaves
            // got untouched fails the comparison.
            float got = -1.0f;
            ASSERT_TRUE(host_->readParameter(index, got).ok());
            EXPECT_NEAR(got, v, 1e-6f);
        }
    }
    // The -1 sentinel catches a currentProgram that succeeds without writing its output.
    int32_t program = -1;
    ASSERT_TRUE(host_->selectProgram(0).ok());
    ASSERT_TRUE(host_->currentProgram(program).ok());
    EXPECT_EQ(program, 0);
}

TEST_F(VstDll, AudioOnlyWhileResumed)
{
    bool accepted = false;
    // The call's own result and accepted are separate: the call can succeed while the layout is
    // refused, as with 3 x 3 below.
    ASSERT_TRUE(host_->declareChannels(2, 2, accepted).ok());
    EXPECT_TRUE(accepted);
    // No layout takes three channels.
    ASSERT_TRUE(host_->declareChannels(3, 3, accepted).ok());
    EXPECT_FALSE(accepted);
    // Stereo is declared again after the refused layout, so processing below runs with two inputs
    // and two outputs.
    ASSERT_TRUE(host_->declareChannels(2, 2, accepted).ok());
    // Sample rate and block size are set while still suspended, where they are allowed; the same
    // block-size change is refused once resumed.
    ASSERT_TRUE(host_->changeSampleRate(44100.0f).ok());
    ASSERT_TRUE(host_->changeMaxBlockSize(64).ok());

    const int32_t frames = 64;
    float inL[frames], inR[frames], outL[frames], outR[frames];
    for (int32_t i = 0; i < frames; ++i) {
        inL[i] = std::sin(0.1f * float(i));
        inR[i] = 0.5f;
        // Outputs are filled with NaN so that a refused call that wrote anything would be
        // detected.
        outL[i] = outR[i] = std::nanf("");
    }
    float* inputs[2] = {inL, inR};
    float* outputs[2] = {outL, outR};
    EXPECT_EQ(failureText(host_->processBuffers(inputs, outputs, frames)),
              "Cannot process audio with VST plugin while suspended");
    // After the refused call, the output still holds NaN, so nothing was written.
    EXPECT_TRUE(std::isnan(outL[0]));

    ASSERT_TRUE(host_->resume().ok());
    // The host reports latency equal to the effect's initialDelay field, read only after resume.
    EXPECT_EQ(host_->latencyFrames(), effect_->initialDelay);
    ASSERT_TRUE(host_->processBuffers(inputs, outputs, frames).ok());
    EXPECT_EQ(host_->framesProcessed(), frames);
    bool allFinite = true, anySound = false;
    for (int32_t i = 0; i < frames; ++i) {
        allFinite = allFinite && std::isfinite(outL[i]) && std::isfinite(outR[i]);
        // The inputs are a sine and a constant, so some output sample is expected to be nonzero.
        anySound = anySound || outL[i] != 0.0f || outR[i] != 0.0f;
    }
    EXPECT_TRUE(allFinite);
    EXPECT_TRUE(anySound);
    // While resumed, both the block-size change and the shutdown are refused; TearDown later
    // suspends and then shuts down.
    EXPECT_EQ(failureText(host_->changeMaxBlockSize(128)), "Cannot set block sizeof VST plugin while not suspended");
    EXPECT_EQ(failureText(host_->shutDown()), "Cannot close VST plugin while not suspended");
}

TEST_F(VstDll, EditorRectangle)
{
    // The product has an editor, a fixed 600 x 300 window, and gives its
    // rectangle before the editor is open.
    ASSERT_NE(effect_->flags & effFlagsHasEditor, 0);
    ERect* rect = nullptr;
    // The rectangle is fetched straight through the dispatcher, before any editor is opened, to
    // confirm the plug-in supplies one without that.
    effect_->dispatcher(effect_, effEditGetRect, 0, 0, &rect, 0.0f);
    ASSERT_NE(rect, nullptr);
    // The -1 sentinels catch an editorSize that succeeds without filling in the size.
    EditorSize size{-1, -1};
    ASSERT_TRUE(host_->editorSize(size).ok());
    EXPECT_EQ(size.width, 600);
    EXPECT_EQ(size.height, 300);
}
