#pragma once
// The parameters of the plug-in model: the Parameter base with its host and
// editor value paths, gestures and listeners, and its kinds (linear,
// logarithmic, gain and power floats, integers, enums, booleans).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plugkit/core/memory.h"
#include "plugkit/core/sync.h"

namespace plugkit {

class Client;
class Parameter;
class FloatParameter;
class IntegerParameter;
class BoolParameter;

// Told about every change of a parameter and about the editor's gestures on
// it. Called on whichever thread made the change, never with the parameter's
// value lock held.
class IParameterListener {
public:
    virtual void parameterChanged(Parameter* parameter) = 0;
    virtual void parameterEditBegan(Parameter* parameter) = 0;
    virtual void parameterEditEnded(Parameter* parameter) = 0;

protected:
    ~IParameterListener() = default;
};

// Which concrete class a parameter is, so that code holding a Parameter can
// convert it to its kind with a check.
enum class ParameterKind : int32_t {
    linearFloat,
    logFloat,
    gain,
    powFloat,
    integer,
    enumeration,
    boolean,
};

// Brings a normalized value that comes from outside the plug-in (a host, a
// state chunk, a parsed text) into [0, 1]. NaN is refused (false, x left as
// it was); other values, infinities included, are clamped.
bool clampOutsideNormalized(double& x);

// One host-automatable value. Host threads, the editor thread and the audio
// thread all read and write it directly: the value is guarded by the
// parameter's own re-entrant lock and stored with an atomic exchange; the
// listener list has a lock of its own that is held while listeners run, so a
// listener that has been unregistered is never called afterwards.
class Parameter {
public:
    Parameter(ParameterKind kind, int32_t index, std::string_view name, std::string_view unitLabel);
    virtual ~Parameter();
    Parameter(const Parameter&) = delete;
    Parameter& operator=(const Parameter&) = delete;

    // Appends to the listener list (no duplicate test). Safe from any thread.
    virtual void registerListener(IParameterListener* listener);
    // Removes the first entry equal to listener; the last entry moves into its
    // place (unless a notification running on this thread has already passed
    // that place: then the entries after it move up one, so that the
    // notification misses none of them). No match changes nothing. Safe from
    // any thread; when it returns, no notification on another thread is still
    // calling the listener.
    virtual void unregisterListener(IParameterListener* listener);

    virtual std::string_view name() const;
    virtual std::string_view unitLabel() const;
    virtual int32_t index() const;
    virtual bool automationAllowed() const;
    virtual Parameter* disallowAutomation();

    // The one entry for a normalized value from outside (hosts, state chunks,
    // program changes): NaN is ignored (false), anything else is clamped to
    // [0, 1], stored and then announced to the listeners (true).
    virtual bool applyHostValue(double normalized);

    virtual double hostValue();
    // Text of the current value into buffer (at most capacity - 1 characters
    // and a zero, as snprintf writes).
    virtual void valueText(char* buffer, size_t capacity);

    // A drag in the editor: the host hears of it before the listeners do.
    virtual void beginGesture();
    virtual void endGesture();

    // The current value, read under the lock, normalized.
    virtual double normalizedValue() = 0;
    virtual double normalizedDefault() = 0;
    // Text of the value that the given normalized value stands for.
    virtual void formatNormalized(double normalized, char* buffer, size_t capacity) = 0;
    // Parses a text into a normalized value in [0, 1]; on failure false and
    // normalized = NaN.
    virtual bool parseNormalized(std::string_view text, double& normalized) = 0;
    virtual bool isStepped() const = 0;
    // Converts and stores under the lock; no notification, no range check of
    // its own beyond what each kind's mapping does.
    virtual void storeNormalized(double normalized) = 0;
    virtual void formatCurrent(char* buffer, size_t capacity) = 0;
    // Calls every listener's parameterChanged, in list order.
    virtual void notifyChanged();
    // Called by the editor-side writes just before they change the value.
    virtual void beforeEditorChange();

    ParameterKind kind() const { return kind_; }
    FloatParameter* asFloat();
    IntegerParameter* asInteger();
    BoolParameter* asBool();

    Client* client() const { return client_; }
    // Set once by the client that builds the parameter.
    void setClient(Client* client) { client_ = client; }

    size_t listenerCount();

protected:
    // Tells the host command (when there is one) that the editor changed the
    // value to normalized.
    void automateHost(double normalized);
    // Calls call(listener) for every listener in list order, under the
    // listener lock.
    template <class Call>
    void forEachListener(Call call);

    ParameterKind kind_;
    Client* client_ = nullptr;
    int32_t index_;
    std::string_view name_;
    std::string_view unitLabel_;
    bool automatable_ = true;
    // A notification's position in the listener list: the index of the next
    // listener to call. Notifications that run inside a listener call nest.
    struct ListenerWalk {
        size_t next;
        ListenerWalk* outer;
    };
    Vec<IParameterListener*> listeners_;
    ListenerWalk* walks_ = nullptr; // under listenersLock_
    FastMutex listenersLock_;
    FastMutex lock_;
};

// A float64 value between min and max, shown with the display format "%2.2f".
class FloatParameter : public Parameter {
public:
    FloatParameter(ParameterKind kind, int32_t index, std::string_view name, std::string_view unitLabel, float min,
                   float max, float defaultValue);

    virtual double valueToNormalized(double value) = 0;
    virtual double normalizedToValue(double normalized) = 0;

    double normalizedValue() override;
    double normalizedDefault() override;
    void formatNormalized(double normalized, char* buffer, size_t capacity) override;
    bool parseNormalized(std::string_view text, double& normalized) override;
    bool isStepped() const override;
    void storeNormalized(double normalized) override;
    void formatCurrent(char* buffer, size_t capacity) override;

    // Editor-side writes: clamp to [min, max], store, tell the host, notify.
    // A NaN value is ignored.
    void setFromEditor(double value);
    void setFromEditorNormalized(double normalized);

    // The value, read under the lock.
    double value();
    // The value with a single aligned load and no lock (for the audio thread).
    double valueUnlocked() const { return value_.load(std::memory_order_relaxed); }
    double minValue() const { return min_; }
    double maxValue() const { return max_; }
    double defaultValue() const { return default_; }

protected:
    std::atomic<double> value_;
    double min_;
    double max_;
    double default_;
    char displayFormat_[6] = {'%', '2', '.', '2', 'f', 0};
};

class LinearFloatParameter : public FloatParameter {
public:
    LinearFloatParameter(int32_t index, std::string_view name, std::string_view unitLabel, float min, float max,
                         float defaultValue);
    double valueToNormalized(double value) override;
    double normalizedToValue(double normalized) override;
};

// Logarithmic mapping between min and max (both above zero).
class LogFloatParameter : public FloatParameter {
public:
    LogFloatParameter(int32_t index, std::string_view name, std::string_view unitLabel, float min, float max,
                      float defaultValue);
    double valueToNormalized(double value) override;
    double normalizedToValue(double normalized) override;
};

// A level in dB up to max, mapped through the linear gain raised to 1 / shape.
class GainParameter : public FloatParameter {
public:
    GainParameter(int32_t index, std::string_view name, std::string_view unitLabel, float min, float max,
                  float defaultValue, double shape);
    double valueToNormalized(double value) override;
    double normalizedToValue(double normalized) override;

protected:
    double shape_;
};

// min + (max - min) * normalized ^ shape.
class PowFloatParameter : public FloatParameter {
public:
    PowFloatParameter(int32_t index, std::string_view name, std::string_view unitLabel, float min, float max,
                      float defaultValue, double shape);
    double valueToNormalized(double value) override;
    double normalizedToValue(double normalized) override;

protected:
    double shape_;
};

class IntegerParameter : public Parameter {
public:
    IntegerParameter(int32_t index, std::string_view name, std::string_view unitLabel, int32_t min, int32_t max,
                     int32_t defaultValue);

    double normalizedValue() override;
    double normalizedDefault() override;
    void formatNormalized(double normalized, char* buffer, size_t capacity) override;
    bool parseNormalized(std::string_view text, double& normalized) override;
    bool isStepped() const override;
    void storeNormalized(double normalized) override;
    void formatCurrent(char* buffer, size_t capacity) override;

    // Editor-side writes: clamp to [min, max], store, tell the host, notify.
    void setFromEditor(int32_t value);
    void setFromEditorNormalized(double normalized);

    // The integer that a normalized value stands for: rounded half away from
    // zero, then clamped to [min, max].
    int32_t normalizedToInteger(double normalized) const;

    int32_t value();
    int32_t valueUnlocked() const { return value_.load(std::memory_order_relaxed); }
    int32_t minValue() const { return min_; }
    int32_t maxValue() const { return max_; }
    int32_t defaultValue() const { return default_; }

protected:
    IntegerParameter(ParameterKind kind, int32_t index, std::string_view name, std::string_view unitLabel, int32_t min,
                     int32_t max, int32_t defaultValue);
    double integerToNormalized(int32_t value) const;

    std::atomic<int32_t> value_;
    int32_t min_;
    int32_t max_;
    int32_t default_;
};

// An integer from 0 to nameCount - 1, shown and parsed by name. The names are
// copied (as texts; their characters must outlive the parameter).
class EnumParameter : public IntegerParameter {
public:
    EnumParameter(int32_t index, std::string_view name, std::string_view unitLabel, const std::string_view* names,
                  int32_t nameCount, int32_t defaultValue);

    void formatNormalized(double normalized, char* buffer, size_t capacity) override;
    bool parseNormalized(std::string_view text, double& normalized) override;
    void formatCurrent(char* buffer, size_t capacity) override;

    // The name of value, or an empty text when value has none.
    std::string_view valueName(int32_t value) const;

protected:
    Vec<std::string_view> names_;
};

// On or off; shown and parsed as "yes" and "no".
class BoolParameter : public Parameter {
public:
    BoolParameter(int32_t index, std::string_view name, std::string_view unitLabel, bool defaultValue);

    double normalizedValue() override;
    double normalizedDefault() override;
    void formatNormalized(double normalized, char* buffer, size_t capacity) override;
    bool parseNormalized(std::string_view text, double& normalized) override;
    bool isStepped() const override;
    void storeNormalized(double normalized) override;
    void formatCurrent(char* buffer, size_t capacity) override;

    // Editor-side write: store, tell the host, notify.
    void setFromEditor(bool value);

    bool value();
    bool valueUnlocked() const { return value_.load(std::memory_order_relaxed) != 0; }
    bool defaultValue() const { return default_; }

protected:
    std::atomic<uint8_t> value_;
    bool default_;
};

} // namespace plugkit
