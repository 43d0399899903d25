#pragma once
// VSTPluginHost: the host side of VST2, driving a plug-in that someone else
// has loaded through its AEffect and dispatcher.
#include <cstdint>

#include "interfaces/vst2/aeffect.h"
#include "plugkit/host/host.h"

namespace plugkit {

// The texts of the failures.
inline constexpr const char* kVstHostProcessWhileSuspended = "Cannot process audio with VST plugin while suspended";
inline constexpr const char* kVstHostRateWhileRunning = "Cannot set sample rate of VST plugin while not suspended";
inline constexpr const char* kVstHostBlockSizeWhileRunning = "Cannot set block sizeof VST plugin while not suspended";
inline constexpr const char* kVstHostCloseWhileRunning = "Cannot close VST plugin while not suspended";
inline constexpr const char* kVstHostNoChunks = "This VST doesn't support chunks";
inline constexpr const char* kVstHostEmptyChunk = "effGetChunk returned an empty chunk";
inline constexpr const char* kVstHostSetChunkFailed = "effSetChunk failed";
inline constexpr const char* kVstHostNoPlugin = "No open VST plugin";
inline constexpr const char* kVstHostNoProcessReplacing = "VST plugin has no processReplacing";
inline constexpr const char* kVstHostNoParameterFunction = "VST plugin has no parameter function";
inline constexpr const char* kVstHostBadFrameCount = "Negative frame count for VST plugin";
inline constexpr const char* kVstHostBadChunk = "Invalid chunk for VST plugin";
inline constexpr const char* kVstHostTooManyChannels = "Too many channels for VST plugin";

// Bytes of the buffer handed to the text queries: well beyond the standard's
// 65, for plug-ins that write more.
constexpr int32_t kVstHostTextBufferBytes = 256;
// Channels a speaker arrangement may declare.
constexpr int32_t kVstHostMaxChannels = 1024;

// Starts suspended. The AEffect is not owned; once shutDown has closed it,
// every request fails with kVstHostNoPlugin.
class VSTPluginHost final : public IPluginHost {
public:
    explicit VSTPluginHost(vst2::AEffect* effect);
    ~VSTPluginHost() override = default;
    VSTPluginHost(const VSTPluginHost&) = delete;
    VSTPluginHost& operator=(const VSTPluginHost&) = delete;

    HostResult processBuffers(float** inputs, float** outputs, int32_t frames) override;
    HostResult changeSampleRate(float rate) override;
    HostResult changeMaxBlockSize(int32_t frames) override;
    HostResult declareChannels(int32_t inputs, int32_t outputs, bool& accepted) override;
    HostResult writeParameter(int32_t index, float value) override;
    HostResult readParameter(int32_t index, float& value) override;
    HostResult selectProgram(int32_t index) override;
    HostResult storeChunk(Vec<uint8_t>& bytes) override;
    HostResult restoreChunk(const uint8_t* bytes, int32_t length) override;
    HostResult currentProgram(int32_t& index) override;
    HostResult shutDown() override;
    HostResult productText(Vec<char>& text) override;
    HostResult effectNameText(Vec<char>& text) override;
    HostResult vendorText(Vec<char>& text) override;
    HostResult attachEditor(void* parentWindow) override;
    HostResult detachEditor() override;
    HostResult editorSize(EditorSize& size) override;
    HostResult resume() override;
    HostResult suspend() override;
    int32_t latencyFrames() override { return latency_; }

    bool suspended() const { return suspended_; }
    int64_t framesProcessed() const { return framesProcessed_; }

private:
    bool open() const { return effect_ != nullptr && dispatcher_ != nullptr; }
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* pointer = nullptr, float opt = 0.0f);
    HostResult queryText(int32_t opcode, Vec<char>& text);

    vst2::AEffect* effect_ = nullptr;
    vst2::AEffectDispatcherProc dispatcher_ = nullptr;
    int64_t framesProcessed_ = 0;
    // Kept for the host callback's time requests; nothing reads it yet.
    [[maybe_unused]] vst2::VstTimeInfo timeInfo_;
    bool suspended_ = true;
    int32_t latency_ = 0;
};

} // namespace plugkit
