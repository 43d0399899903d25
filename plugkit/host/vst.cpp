/*
 * VSTPluginHost turns each IPluginHost request into a call on the VST2 AEffect: most requests go
 * through dispatch to the plug-in's dispatcher with one opcode, and processBuffers, writeParameter
 * and readParameter call the AEffect's own function pointers. Every request first checks open(),
 * so once shutDown has cleared both pointers every request fails the same way. suspended_ carries
 * the one order the code enforces: it starts true, resume clears it and suspend sets it. The
 * sample rate, the block size and shutDown are accepted only while suspended, and audio is
 * processed only while running.
 */
#include "plugkit/host/vst.h"

#include <cstring>
#include <limits>

namespace plugkit {

using namespace vst2;

// The dispatcher is cached only when there is an effect, so a null effect leaves open() false from
// the start.
VSTPluginHost::VSTPluginHost(AEffect* effect)
    : effect_(effect), dispatcher_(effect != nullptr ? effect->dispatcher : nullptr)
{
    // The double fields of the time record start as quiet NaN and the integer fields, flags
    // included, as 0, so no field is left uninitialised.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    timeInfo_.samplePos = timeInfo_.sampleRate = timeInfo_.nanoSeconds = timeInfo_.ppqPos = nan;
    timeInfo_.tempo = timeInfo_.barStartPos = timeInfo_.cycleStartPos = timeInfo_.cycleEndPos = nan;
    timeInfo_.timeSigNumerator = timeInfo_.timeSigDenominator = timeInfo_.smpteOffset = 0;
    timeInfo_.smpteFrameRate = timeInfo_.samplesToNextClock = timeInfo_.flags = 0;
}

// Precondition: open(). Every caller checks it first, because a null dispatcher_ would be called
// here.
intptr_t VSTPluginHost::dispatch(int32_t opcode, int32_t index, intptr_t value, void* pointer, float opt)
{
    return dispatcher_(effect_, opcode, index, value, pointer, opt);
}

// The checks run in a fixed order, so a closed host reports kVstHostNoPlugin even when it is also
// suspended. Zero frames still reach processReplacing, and framesProcessed_ grows only on success.
HostResult VSTPluginHost::processBuffers(float** inputs, float** outputs, int32_t frames)
{
    if (!open())
        return HostResult::fail(kVstHostNoPlugin);
    if (suspended_)
        return HostResult::fail(kVstHostProcessWhileSuspended);
    if (effect_->processReplacing == nullptr)
        return HostResult::fail(kVstHostNoProcessReplacing);
    if (frames < 0)
        return HostResult::fail(kVstHostBadFrameCount);
    effect_->processReplacing(effect_, inputs, outputs, frames);
    framesProcessed_ += frames;
    return HostResult::success();
}

HostResult VSTPluginHost::changeSampleRate(float rate)
{
    if (!open())
        return HostResult::fail(kVstHostNoPlugin);
    if (!suspended_)
        return HostResult::fail(kVstHostRateWhileRunning);
    // The rate travels in the float argument of the dispatcher; the block size below travels in
    // its integer value.
    dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    return HostResult::success();
}

HostResult VSTPluginHost::changeMaxBlockSize(int32_t frames)
{
    if (!open())
        return HostResult::fail(kVstHostNoPlugin);
    if (!suspended_)
        return HostResult::fail(kVstHostBlockSizeWhileRunning);
    dispatch(effSetBlockSize, 0, frames);
    return HostResult::success();
}

namespace {

// Speaker records in the published arrangement record.
constexpr int32_t kArrangementSpeakers =
    int32_t(sizeof(VstSpeakerArrangement::speakers) / sizeof(VstSpeakerProperties));

// A zero-filled arrangement record: the header, then one speaker record per
// channel, and never fewer than the published record holds, since plug-ins
// may copy the record whole.
VstSpeakerArrangement* makeArrangement(int32_t channels)
{
    // Small counts are padded up to the published record's size. Zero channels still get a full,
    // all-zero record whose numChannels is 0.
    const int32_t speakers = channels > kArrangementSpeakers ? channels : kArrangementSpeakers;
    size_t bytes =
        offsetof(VstSpeakerArrangement, speakers) + checkedByteCount(size_t(speakers), sizeof(VstSpeakerProperties));
    void* block = resizeAlignedBlock(1, bytes, nullptr);
    std::memset(block, 0, bytes);
    auto* arrangement = static_cast<VstSpeakerArrangement*>(block);
    arrangement->type = kSpeakerArrEmpty;
    arrangement->numChannels = channels;
    return arrangement;
}

} // namespace

// Negative counts become 0, and counts over kVstHostMaxChannels fail before anything is allocated.
// Success means only that the request reached the plug-in; accepted carries its answer. Both
// records live only for the length of this call.
HostResult VSTPluginHost::declareChannels(int32_t inputs, int32_t outputs, bool& accepted)
{
    if (!open())
        return HostResult::fail(kVstHostNoPlugin);
    inputs = inputs < 0 ? 0 : inputs;
    outputs = outputs < 0 ? 0 : outputs;
    if (inputs > kVstHostMaxChannels || outputs > kVstHostMaxChannels)
        return HostResult::fail(kVstHostTooManyChannels);
    VstSpeakerArrangement* in = makeArrangement(inputs);
    VstSpeakerArrangement* out = makeArrangement(outputs);
    // The input record travels in the integer value argument and the output record in the pointer
    // argument.
    accepted = dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(in), out) != 0;
    freeAlignedBlock(1, in);
    freeAlignedBlock(1, out);
    return HostResult::success();
}

HostResult VSTPluginHost::writeParameter(int32_t index, float value)
{
    if (!open())
        return HostResult::fail(kVstHostNoPlugin);
    if (effect_->setParameter == nullptr)
        return HostResult::fail(kVstHostNoParameterFunction);
    effect_->setParameter(effect_, index, value);
    return HostResult::success();
}

HostResult VSTPluginHost::readParameter(int32_t index, float& value)
{
    if (!open())
        return HostResult::fail(kVstHostNoPlugin);
    if (effect_->getParameter == nullptr)
        return HostResult::fail(kVstHostNoParameterFunction);
    value = effect_->getParameter(effect_, index);
    return HostResult::success();
}

HostResult VSTPluginHost::selectProgram(int32_t index)
{
    if (!open())
        return HostResult::fail(kVstHostNoPlugin);
    dispatch(effSetProgram, 0, index);
    return HostResult::success();
}

HostResult VSTPluginHost::storeChunk(Vec<uint8_t>& bytes)
{
    if (!open())
        return HostResult::fail(kVstHostNoPlugin);
    if ((effect_->flags & effFlagsProgramChunks) == 0)
        return HostResult::fail(kVstHostNoChunks);
    void* chunk = nullptr;
    // The plug-in stores the address of its own chunk memory in chunk and returns the size. The
    // bytes are copied out, so bytes stays unchanged on every failure.
    intptr_t size = dispatch(effGetChunk, 0, 0, &chunk);
    if (size <= 0 || chunk == nullptr)
        return HostResult::fail(kVstHostEmptyChunk);
    // No chunk is longer than a 32-bit length (restoreChunk's): a larger
    // answer is not a size, and the plug-in's buffer is not read for it.
    if (int64_t(size) > int64_t(INT32_MAX))
        return HostResult::fail(kVstHostBadChunk);
    bytes.resize(size_t(size));
    std::memcpy(bytes.ptr(), chunk, size_t(size));
    return HostResult::success();
}

HostResult VSTPluginHost::restoreChunk(const uint8_t* bytes, int32_t length)
{
    if (!open())
        return HostResult::fail(kVstHostNoPlugin);
    // A null pointer is allowed only with length 0.
    if (length < 0 || (bytes == nullptr && length > 0))
        return HostResult::fail(kVstHostBadChunk);
    // Only 1 counts as accepted.
    if (dispatch(effSetChunk, 0, length, const_cast<uint8_t*>(bytes)) != 1)
        return HostResult::fail(kVstHostSetChunkFailed);
    return HostResult::success();
}

HostResult VSTPluginHost::currentProgram(int32_t& index)
{
    if (!open())
        return HostResult::fail(kVstHostNoPlugin);
    // The program index comes back as the dispatcher's return value, narrowed to 32 bits.
    index = int32_t(dispatch(effGetProgram));
    return HostResult::success();
}

HostResult VSTPluginHost::shutDown()
{
    if (!open())
        return HostResult::fail(kVstHostNoPlugin);
    if (!suspended_)
        return HostResult::fail(kVstHostCloseWhileRunning);
    dispatch(effClose);
    // The plug-in has freed its AEffect.
    effect_ = nullptr;
    dispatcher_ = nullptr;
    return HostResult::success();
}

HostResult VSTPluginHost::queryText(int32_t opcode, Vec<char>& text)
{
    if (!open())
        return HostResult::fail(kVstHostNoPlugin);
    char buffer[kVstHostTextBufferBytes];
    // The 0xFF fill is what lets the code below tell an untouched buffer from a written one.
    std::memset(buffer, 0xFF, sizeof buffer);
    dispatch(opcode, 0, 0, buffer);
    // The text ends at its zero; the buffer's end bounds it. Every other
    // byte, FF included, is a letter of the plug-in's text.
    size_t length = 0;
    // For example, if the plug-in writes "Synth" and a zero, length is 5. If it writes 256
    // non-zero bytes, the whole buffer becomes the text.
    while (length < sizeof buffer && buffer[length] != 0)
        ++length;
    // A buffer still holding nothing but the fill is a plug-in that wrote no
    // text at all, not a text of fill bytes.
    if (length == sizeof buffer) {
        size_t filled = 0;
        while (filled < sizeof buffer && uint8_t(buffer[filled]) == 0xFF)
            ++filled;
        if (filled == sizeof buffer)
            length = 0;
    }
    text.resize(length);
    if (length > 0)
        std::memcpy(text.ptr(), buffer, length);
    return HostResult::success();
}

HostResult VSTPluginHost::productText(Vec<char>& text)
{
    return queryText(effGetProductString, text);
}
HostResult VSTPluginHost::effectNameText(Vec<char>& text)
{
    return queryText(effGetEffectName, text);
}
HostResult VSTPluginHost::vendorText(Vec<char>& text)
{
    return queryText(effGetVendorString, text);
}

HostResult VSTPluginHost::attachEditor(void* parentWindow)
{
    if (!open())
        return HostResult::fail(kVstHostNoPlugin);
    // The dispatcher's answer is not inspected, so attaching and detaching report success whenever
    // a plug-in is open.
    dispatch(effEditOpen, 0, 0, parentWindow);
    return HostResult::success();
}

HostResult VSTPluginHost::detachEditor()
{
    if (!open())
        return HostResult::fail(kVstHostNoPlugin);
    dispatch(effEditClose);
    return HostResult::success();
}

HostResult VSTPluginHost::editorSize(EditorSize& size)
{
    if (!open())
        return HostResult::fail(kVstHostNoPlugin);
    ERect* rect = nullptr;
    dispatch(effEditGetRect, 0, 0, &rect);
    // A plug-in that gives no rectangle reports a size of 0 by 0, still as a success.
    if (rect == nullptr) {
        size = EditorSize{};
        return HostResult::success();
    }
    // Each edge is widened before subtracting; for example, left 0 and right 640 give a width of
    // 640.
    size.width = int32_t(rect->right) - int32_t(rect->left);
    size.height = int32_t(rect->bottom) - int32_t(rect->top);
    return HostResult::success();
}

HostResult VSTPluginHost::resume()
{
    if (!open())
        return HostResult::fail(kVstHostNoPlugin);
    dispatch(effMainsChanged, 0, 1);
    suspended_ = false;
    // The latency is read after the plug-in has been switched on, so it reflects the state after
    // that call. Neither resume nor suspend looks at the current state, so repeating one sends the
    // call again.
    latency_ = effect_->initialDelay;
    return HostResult::success();
}

HostResult VSTPluginHost::suspend()
{
    if (!open())
        return HostResult::fail(kVstHostNoPlugin);
    dispatch(effMainsChanged, 0, 0);
    suspended_ = true;
    return HostResult::success();
}

} // namespace plugkit
