#pragma once
// What the fake platform library's Objective-C functions saw, read by the
// loaders' test through the library's fake_record().
#include <cstdint>

struct FakeRecord {
    int messages;
    const char* className;
    const char* selector;
    const char16_t* units;
    uintptr_t length;
    char16_t text[64];
    int stringObject;
};
