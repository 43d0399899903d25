#pragma once
// The editor checks of the test host: the plug-in's editor opened in a host
// window of ours, its pixels captured from the screen and compared with the
// product's pictures, clicks sent as window messages; and the capture written
// as a PNG file.
#include "interfaces/vst2/aeffect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace editorcheck {

// A captured picture: width × height pixels of R, G, B, A (A always 255).
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
};

// Decodes a PNG file; an empty picture when it cannot be read.
Picture readPng(const std::string& path);
// Writes pixels as an 8-bit RGBA PNG; false when the file cannot be written.
bool writePng(const std::string& path, const Picture& picture);

// Runs the editor checks on a fresh instance made through pluginMain; the
// product's pictures are read from assetDir. Returns the number of failed
// checks and adds the checks made to checks.
using PluginMain = vst2::AEffect*(VST2_CALL*)(vst2::audioMasterCallback);

int runEditorChecks(PluginMain pluginMain, vst2::audioMasterCallback host, const std::string& assetDir, int& checks);

// Opens the editor of a fresh instance in a host window, lets it render and
// writes what the window shows to pngPath. False on any failure.
bool takeScreenshot(PluginMain pluginMain, vst2::audioMasterCallback host, const std::string& pngPath);

// The host calls recorded since the last clear: opcode, index and opt of each.
struct RecordedCall {
    int32_t opcode;
    int32_t index;
    float opt;
};
std::vector<RecordedCall> recordedCalls();
void clearRecordedCalls();

} // namespace editorcheck
