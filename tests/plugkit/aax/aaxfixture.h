#pragma once
// Helpers of the AAX adapter tests: the product's registration against the
// fake host, and an instance made through the registered create procedure and
// driven by slot number as a host drives it.

#include "tests/support/fakeaaxhost.h"
#include "interfaces/aax/aax.h"
#include "plugkit/aax/aaxplugin.h"
#include "plugkit/client/graphics.h"
#include "plugkit/core/memory.h"
#include "tarrowin/main.h"

#include <string>
#include <vector>

namespace aaxtest {

using namespace fakeaax;

inline plugkit::Client* makeTarrowin()
{
    return plugkit::createObject<tarrowin::Tarrowin>();
}

inline const plugkit::AAXProduct kProduct{makeTarrowin, plugkit::createEffectParameters<makeTarrowin>,
                                          plugkit::createEffectGUI};

inline aax::IACFUnknown* asUnknown(void* object)
{
    return static_cast<aax::IACFUnknown*>(object);
}

// The create procedure registered under id, from the host's record.
inline void* procedure(const Host& host, int32_t id)
{
    for (const auto& p : host.procedures)
        if (p.second == id)
            return p.first;
    return nullptr;
}

// One effect-parameters instance: created by the procedure, asked for the
// third version, initialised with its own controller, its private block reset.
struct Instance {
    Host& host;
    Controller* controller = nullptr;
    void* object = nullptr; // the third-version face, with one reference
    RenderContext context;

    Instance(Host& h, void* (*create)(), bool initialize = true) : host(h)
    {
        void* unknown = create();
        queryInterface(unknown, kEffectParametersV3, &object);
        controller = host.makeController();
        if (initialize) {
            callSlot<int32_t>(object, epInitialize, static_cast<void*>(&controller->controller));
            resetFields();
        }
    }
    void resetFields()
    {
        callSlot<int32_t>(object, epResetFieldData, int32_t(3), static_cast<void*>(&context.filler3), uint32_t(4));
        callSlot<int32_t>(object, epResetFieldData, int32_t(4), static_cast<void*>(&context.filler4), uint32_t(4));
        callSlot<int32_t>(object, epResetFieldData, int32_t(6), static_cast<void*>(context.privateBlock), uint32_t(8));
        callSlot<int32_t>(object, epResetFieldData, int32_t(7), static_cast<void*>(&context.filler7), uint32_t(4));
        callSlot<int32_t>(object, epGenerateCoefficients);
    }
    ~Instance()
    {
        callSlot<int32_t>(object, epUninitialize);
        release(object);
    }
    template <class... A>
    int32_t call(int slot, A... args)
    {
        return callSlot<int32_t>(object, slot, args...);
    }
    std::string text(int slot, const char* id)
    {
        String s;
        call(slot, id, static_cast<void*>(&s));
        return s.str();
    }
};

inline void* (*createParameters())()
{
    return reinterpret_cast<void* (*)()>(kProduct.createEffectParameters);
}

inline void* (*createGui())()
{
    return reinterpret_cast<void* (*)()>(kProduct.createEffectGUI);
}

// A GUI object made by its create procedure, held through its GUI face.
struct Gui {
    void* object = nullptr;
    Gui()
    {
        void* unknown = createGui()();
        queryInterface(unknown, kEffectGuiV1, &object);
    }
    ~Gui() { release(object); }
    template <class... A>
    int32_t call(int slot, A... args)
    {
        return callSlot<int32_t>(object, slot, args...);
    }
};

// The product's client with a recording stand-in for its editor (600 x 300).
struct EditorRecord {
    int made = 0;
    int opened = 0;
    int closed = 0;
    void* parent = nullptr;
    plugkit::DawKind kind = plugkit::DawKind{};
};

inline EditorRecord record;

class RecordingEditor final : public plugkit::IGraphics {
public:
    void* openEditor(void* parentWindow, void*, plugkit::DawKind dawKind, plugkit::NativeWindowKind) override
    {
        ++record.opened;
        record.parent = parentWindow;
        record.kind = dawKind;
        return this;
    }
    void closeEditor() override { ++record.closed; }
    void getEditorSize(int32_t& width, int32_t& height) override
    {
        width = 600;
        height = 300;
    }
};

class TarrowinWithEditor : public tarrowin::Tarrowin {
public:
    plugkit::IGraphics* makeEditor() override
    {
        ++record.made;
        return plugkit::createObject<RecordingEditor>();
    }
};

inline plugkit::Client* makeWithEditor()
{
    return plugkit::createObject<TarrowinWithEditor>();
}

inline void* (*const createWithEditor)() =
    reinterpret_cast<void* (*)()>(plugkit::createEffectParameters<makeWithEditor>);

// The product's client with no editor at all.
class TarrowinWithoutEditor : public tarrowin::Tarrowin {
public:
    plugkit::IGraphics* makeEditor() override { return nullptr; }
};

inline plugkit::Client* makeWithoutEditor()
{
    return plugkit::createObject<TarrowinWithoutEditor>();
}

inline void* (*const createWithoutEditor)() =
    reinterpret_cast<void* (*)()>(plugkit::createEffectParameters<makeWithoutEditor>);

} // namespace aaxtest
