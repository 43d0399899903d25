/*
 * Declares the controller-side VST 3 interfaces and the fixed-layout records they fill, as
 * pure-virtual classes whose slot order must match the host binary. IEditController inherits
 * initialize and terminate from IPluginBase. IEditController2 and IUnitInfo derive straight from
 * FUnknown, so the host reaches them separately through queryInterface. Edits flow back to the
 * host through the IComponentHandler given to setComponentHandler. The view returned by createView
 * talks to its host window through the IPlugFrame passed to setFrame.
 */
#pragma once
// The VST 3 binary interface, controller part: IEditController,
// IEditController2, IUnitInfo, the host's IComponentHandler, the editor view
// IPlugView with the host's IPlugFrame, and their records (parameter, unit and
// program-list information, the view rectangle), with size and offset checks
// for x86 and x64.

#include "interfaces/vst3/base.h"

namespace vst3 {

enum ParameterFlags : int32_t {
    // These are bits combined in ParameterInfo::flags.
    kCanAutomate = 0x1,
    kIsReadOnly = 0x2,
    kIsWrapAround = 0x4,
    kIsList = 0x8,
    kIsProgramChange = 0x8000,
    kIsBypass = 0x10000,
};

enum RestartFlags : int32_t {
    // These are bits OR-ed into the flags argument of IComponentHandler::restartComponent.
    kReloadComponent = 0x1,
    kIoChanged = 0x2,
    kParamValuesChanged = 0x4,
    kLatencyChanged = 0x8,
    kParamTitlesChanged = 0x10,
};

enum KnobModes : int32_t {
    kCircularMode = 0,
    kRelativCircularMode = 1,
    kLinearMode = 2,
};

// Unit 0 is the root; -1 marks "no parent" and "no program list", and the all-ones ParamID marks
// "no parameter".
inline constexpr UnitID kRootUnitId = 0;
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;
inline constexpr ParamID kNoParamId = 0xFFFFFFFFu;

// The record totals 792 bytes: the double ends at 784, then unitId and flags add 4 each. That is a
// multiple of 8, so there is no tail padding.
struct ParameterInfo {
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32_t stepCount;
    // The offset is 776 either way (4 for id, 3 × 256 for the strings, 4 for stepCount).
    // alignas(8) makes the alignment of the field, and so of the record, 8 even on x86 ABIs that
    // would give a double only 4.
    alignas(8) ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32_t flags;
};

// The record is 268 bytes: two 4-byte ids, the 256-byte name, then programListId at 264.
struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32_t programCount;
};

// Four int32_t edges with no padding, so the record is exactly 16 bytes.
struct ViewRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

static_assert(sizeof(ParameterInfo) == 792 && alignof(ParameterInfo) == 8);
static_assert(offsetof(ParameterInfo, id) == 0 && offsetof(ParameterInfo, title) == 4 &&
              offsetof(ParameterInfo, shortTitle) == 260 && offsetof(ParameterInfo, units) == 516 &&
              offsetof(ParameterInfo, stepCount) == 772 && offsetof(ParameterInfo, defaultNormalizedValue) == 776 &&
              offsetof(ParameterInfo, unitId) == 784 && offsetof(ParameterInfo, flags) == 788);
static_assert(sizeof(UnitInfo) == 268 && alignof(UnitInfo) == 4);
static_assert(offsetof(UnitInfo, id) == 0 && offsetof(UnitInfo, parentUnitId) == 4 && offsetof(UnitInfo, name) == 8 &&
              offsetof(UnitInfo, programListId) == 264);
static_assert(sizeof(ProgramListInfo) == 264 && alignof(ProgramListInfo) == 4);
static_assert(offsetof(ProgramListInfo, id) == 0 && offsetof(ProgramListInfo, name) == 4 &&
              offsetof(ProgramListInfo, programCount) == 260);
static_assert(sizeof(ViewRect) == 16 && offsetof(ViewRect, top) == 4 && offsetof(ViewRect, right) == 8 &&
              offsetof(ViewRect, bottom) == 12);

// The controller reports edits to the host through this interface. performEdit calls for a
// parameter are expected between beginEdit and endEdit for the same id.
class IComponentHandler : public FUnknown {
public:
    virtual tresult VST3_CALL beginEdit(ParamID id) = 0;
    virtual tresult VST3_CALL performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult VST3_CALL endEdit(ParamID id) = 0;
    virtual tresult VST3_CALL restartComponent(int32_t flags) = 0;
};

// The forward declaration is needed because IPlugFrame::resizeView names IPlugView before its
// definition.
class IPlugView;

class IPlugFrame : public FUnknown {
public:
    virtual tresult VST3_CALL resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

class IPlugView : public FUnknown {
public:
    virtual tresult VST3_CALL isPlatformTypeSupported(FIDString type) = 0;
    // parent is an untyped native window handle whose meaning depends on the platform type string
    // passed with it.
    virtual tresult VST3_CALL attached(void* parent, FIDString type) = 0;
    virtual tresult VST3_CALL removed() = 0;
    virtual tresult VST3_CALL onWheel(float distance) = 0;
    virtual tresult VST3_CALL onKeyDown(char16 key, int16_t keyCode, int16_t modifiers) = 0;
    virtual tresult VST3_CALL onKeyUp(char16 key, int16_t keyCode, int16_t modifiers) = 0;
    virtual tresult VST3_CALL getSize(ViewRect* size) = 0;
    virtual tresult VST3_CALL onSize(ViewRect* newSize) = 0;
    virtual tresult VST3_CALL onFocus(TBool state) = 0;
    // The host hands over its IPlugFrame here, which the view needs before it can ask for
    // resizeView.
    virtual tresult VST3_CALL setFrame(IPlugFrame* frame) = 0;
    virtual tresult VST3_CALL canResize() = 0;
    virtual tresult VST3_CALL checkSizeConstraint(ViewRect* rect) = 0;
};

// Deriving from IPluginBase puts initialize and terminate in slots 3 and 4, ahead of
// setComponentState.
class IEditController : public IPluginBase {
public:
    virtual tresult VST3_CALL setComponentState(IBStream* state) = 0;
    virtual tresult VST3_CALL setState(IBStream* state) = 0;
    virtual tresult VST3_CALL getState(IBStream* state) = 0;
    virtual int32_t VST3_CALL getParameterCount() = 0;
    virtual tresult VST3_CALL getParameterInfo(int32_t paramIndex, ParameterInfo* info) = 0;
    virtual tresult VST3_CALL getParamStringByValue(ParamID id, ParamValue valueNormalized, char16* string) = 0;
    virtual tresult VST3_CALL getParamValueByString(ParamID id, char16* string, ParamValue* valueNormalized) = 0;
    // Normalized values lie in 0 to 1; these two methods convert to and from the parameter's plain
    // range.
    virtual ParamValue VST3_CALL normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue VST3_CALL plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue VST3_CALL getParamNormalized(ParamID id) = 0;
    virtual tresult VST3_CALL setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult VST3_CALL setComponentHandler(IComponentHandler* handler) = 0;
    virtual IPlugView* VST3_CALL createView(FIDString name) = 0;
};

// This derives directly from FUnknown, so it is reached through queryInterface with
// iidIEditController2 rather than by casting an IEditController.
class IEditController2 : public FUnknown {
public:
    virtual tresult VST3_CALL setKnobMode(int32_t mode) = 0;
    // onlyCheck asks whether the action is available without performing it.
    virtual tresult VST3_CALL openHelp(TBool onlyCheck) = 0;
    virtual tresult VST3_CALL openAboutBox(TBool onlyCheck) = 0;
};

class IUnitInfo : public FUnknown {
public:
    // Unit and program-list indices run from 0 to the matching count minus 1.
    virtual int32_t VST3_CALL getUnitCount() = 0;
    virtual tresult VST3_CALL getUnitInfo(int32_t unitIndex, UnitInfo* info) = 0;
    virtual int32_t VST3_CALL getProgramListCount() = 0;
    virtual tresult VST3_CALL getProgramListInfo(int32_t listIndex, ProgramListInfo* info) = 0;
    virtual tresult VST3_CALL getProgramName(ProgramListID listId, int32_t programIndex, char16* name) = 0;
    virtual tresult VST3_CALL getProgramInfo(ProgramListID listId, int32_t programIndex, FIDString attributeId,
                                             char16* attributeValue) = 0;
    virtual tresult VST3_CALL hasProgramPitchNames(ProgramListID listId, int32_t programIndex) = 0;
    virtual tresult VST3_CALL getProgramPitchName(ProgramListID listId, int32_t programIndex, int16_t midiPitch,
                                                  char16* name) = 0;
    virtual UnitID VST3_CALL getSelectedUnit() = 0;
    virtual tresult VST3_CALL selectUnit(UnitID unitId) = 0;
    virtual tresult VST3_CALL getUnitByBus(MediaType type, BusDirection dir, int32_t busIndex, int32_t channel,
                                           UnitID* unitId) = 0;
    virtual tresult VST3_CALL setUnitProgramData(int32_t listOrUnitId, int32_t programIndex, IBStream* data) = 0;
};

} // namespace vst3
