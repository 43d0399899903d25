#pragma once
// IPluginHost: what the framework asks of a plug-in it hosts, whatever its
// standard, and HostResult, the outcome of each request (success, or the
// message that says why it was refused).
#include <cstdint>

#include "plugkit/core/memory.h"

namespace plugkit {

// Success, or a failure with a fixed message (a static text, never freed).
struct HostResult {
    const char* failure = nullptr;

    bool ok() const { return failure == nullptr; }
    static HostResult success() { return HostResult{}; }
    static HostResult fail(const char* message) { return HostResult{message}; }
};

struct EditorSize {
    int32_t width = 0;
    int32_t height = 0;
};

// A plug-in loaded by someone else, driven from the host's side. The caller
// serialises the calls, processBuffers included. Outputs are written only on
// success.
class IPluginHost {
public:
    virtual ~IPluginHost() = default;

    virtual HostResult processBuffers(float** inputs, float** outputs, int32_t frames) = 0;
    virtual HostResult changeSampleRate(float rate) = 0;
    virtual HostResult changeMaxBlockSize(int32_t frames) = 0;
    // accepted: what the plug-in answered.
    virtual HostResult declareChannels(int32_t inputs, int32_t outputs, bool& accepted) = 0;
    virtual HostResult writeParameter(int32_t index, float value) = 0;
    virtual HostResult readParameter(int32_t index, float& value) = 0;
    virtual HostResult selectProgram(int32_t index) = 0;
    // The plug-in's state as bytes that the caller then owns.
    virtual HostResult storeChunk(Vec<uint8_t>& bytes) = 0;
    virtual HostResult restoreChunk(const uint8_t* bytes, int32_t length) = 0;
    virtual HostResult currentProgram(int32_t& index) = 0;
    virtual HostResult shutDown() = 0;
    // Texts are counted, without a terminating zero.
    virtual HostResult productText(Vec<char>& text) = 0;
    virtual HostResult effectNameText(Vec<char>& text) = 0;
    virtual HostResult vendorText(Vec<char>& text) = 0;
    virtual HostResult attachEditor(void* parentWindow) = 0;
    virtual HostResult detachEditor() = 0;
    virtual HostResult editorSize(EditorSize& size) = 0;
    virtual HostResult resume() = 0;
    virtual HostResult suspend() = 0;
    // The latency read at the last resume.
    virtual int32_t latencyFrames() = 0;
};

} // namespace plugkit
