#include "plugkit/client/params.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "plugkit/client/client.h"

namespace plugkit {

namespace {

// ln(10) / 20 and 20 / ln(10): dB to natural-log gain and back.
constexpr double dbToLog = 0.11512925464970228;
constexpr double logToDb = 8.685889638065037;

// Lower to 1, then raise to 0; NaN becomes 0.
double clamp01(double x)
{
    if (x > 1.0)
        x = 1.0;
    if (!(x >= 0.0))
        x = 0.0;
    return x;
}

// Raise to 0, then lower to 1; NaN stays NaN.
double clamp01n(double x)
{
    if (x < 0.0)
        x = 0.0;
    if (x > 1.0)
        x = 1.0;
    return x;
}

// Texts of 64 characters or more are refused; shorter ones are copied into a
// zero-terminated buffer for the C library's conversions.
constexpr size_t parseBufferSize = 64;

bool copyForParsing(std::string_view text, char (&buffer)[parseBufferSize])
{
    if (text.size() >= parseBufferSize)
        return false;
    if (text.size() != 0 && text.data() == nullptr)
        return false;
    if (text.size() != 0)
        std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    // The text ends at its first zero byte, as with a C text.
    return true;
}

bool usable(char* buffer, size_t capacity)
{
    return buffer != nullptr && capacity != 0;
}

// Rounds v half away from zero (NaN takes -0.5) and truncates to int32; a
// result outside the int32 range, or NaN, becomes the smallest int32.
int32_t roundToInt32(double v)
{
    double r = v >= 0.0 ? v + 0.5 : v - 0.5;
    double t = std::trunc(r);
    if (t >= -2147483648.0 && t <= 2147483647.0)
        return static_cast<int32_t>(t);
    return INT32_MIN;
}

} // namespace

bool clampOutsideNormalized(double& x)
{
    if (std::isnan(x))
        return false;
    if (x < 0.0)
        x = 0.0;
    if (x > 1.0)
        x = 1.0;
    return true;
}

// ---------------------------------------------------------------------------
// Parameter

Parameter::Parameter(ParameterKind kind, int32_t index, std::string_view name, std::string_view unitLabel)
    : kind_(kind), index_(index), name_(name), unitLabel_(unitLabel)
{}

Parameter::~Parameter()
{
    listeners_.release();
}

void Parameter::registerListener(IParameterListener* listener)
{
    std::lock_guard<FastMutex> guard(listenersLock_);
    listeners_.append(listener);
}

void Parameter::unregisterListener(IParameterListener* listener)
{
    std::lock_guard<FastMutex> guard(listenersLock_);
    size_t n = listeners_.length();
    for (size_t i = 0; i < n; ++i) {
        if (listeners_[i] != listener)
            continue;
        // A notification walking the list on this thread (the lock is
        // re-entrant) has called the entries before its position. The last
        // entry may move into an entry the walk is calling or has yet to call;
        // moved into one it has passed, it would be missed, so then the
        // entries after the removed one move up instead, keeping their order.
        bool keepOrder = false;
        for (ListenerWalk* walk = walks_; walk != nullptr; walk = walk->outer)
            if (i + 1 < walk->next)
                keepOrder = true;
        if (keepOrder) {
            for (size_t j = i; j + 1 < n; ++j)
                listeners_[j] = listeners_[j + 1];
        } else {
            listeners_[i] = listeners_[n - 1];
        }
        listeners_.resize(n - 1);
        // Whatever now sits at or after i is still to be called.
        for (ListenerWalk* walk = walks_; walk != nullptr; walk = walk->outer)
            if (i < walk->next)
                --walk->next;
        return;
    }
}

size_t Parameter::listenerCount()
{
    std::lock_guard<FastMutex> guard(listenersLock_);
    return listeners_.length();
}

std::string_view Parameter::name() const
{
    return name_;
}
std::string_view Parameter::unitLabel() const
{
    return unitLabel_;
}
int32_t Parameter::index() const
{
    return index_;
}
bool Parameter::automationAllowed() const
{
    return automatable_;
}

Parameter* Parameter::disallowAutomation()
{
    automatable_ = false;
    return this;
}

bool Parameter::applyHostValue(double normalized)
{
    if (!clampOutsideNormalized(normalized))
        return false;
    storeNormalized(normalized);
    notifyChanged();
    return true;
}

double Parameter::hostValue()
{
    return normalizedValue();
}

void Parameter::valueText(char* buffer, size_t capacity)
{
    formatCurrent(buffer, capacity);
}

// The listener lock is held while the listeners run, so that registration and
// removal on other threads wait for a running notification. The walk re-reads
// the list at each step: a listener may register or unregister (itself or
// others) from inside the call on the same thread, the lock being re-entrant.
// Removal keeps the walk's position right (see unregisterListener), so every
// listener still registered is called once; one registered during the walk is
// called too.
template <class Call>
void Parameter::forEachListener(Call call)
{
    std::lock_guard<FastMutex> guard(listenersLock_);
    ListenerWalk walk{0, walks_};
    walks_ = &walk;
    while (walk.next < listeners_.length()) {
        IParameterListener* listener = listeners_[walk.next];
        ++walk.next;
        call(listener);
    }
    walks_ = walk.outer;
}

void Parameter::beginGesture()
{
    if (client_ != nullptr && client_->hostCommand() != nullptr)
        client_->hostCommand()->beginEdit(index_);
    forEachListener([this](IParameterListener* l) { l->parameterEditBegan(this); });
}

void Parameter::endGesture()
{
    if (client_ != nullptr && client_->hostCommand() != nullptr)
        client_->hostCommand()->endEdit(index_);
    forEachListener([this](IParameterListener* l) { l->parameterEditEnded(this); });
}

void Parameter::notifyChanged()
{
    forEachListener([this](IParameterListener* l) { l->parameterChanged(this); });
}

void Parameter::beforeEditorChange()
{}

void Parameter::automateHost(double normalized)
{
    if (client_ != nullptr && client_->hostCommand() != nullptr)
        client_->hostCommand()->automate(index_, static_cast<float>(normalized));
}

FloatParameter* Parameter::asFloat()
{
    switch (kind_) {
    case ParameterKind::linearFloat:
    case ParameterKind::logFloat:
    case ParameterKind::gain:
    case ParameterKind::powFloat:
        return static_cast<FloatParameter*>(this);
    default:
        return nullptr;
    }
}

IntegerParameter* Parameter::asInteger()
{
    if (kind_ == ParameterKind::integer || kind_ == ParameterKind::enumeration)
        return static_cast<IntegerParameter*>(this);
    return nullptr;
}

BoolParameter* Parameter::asBool()
{
    return kind_ == ParameterKind::boolean ? static_cast<BoolParameter*>(this) : nullptr;
}

// ---------------------------------------------------------------------------
// FloatParameter

FloatParameter::FloatParameter(ParameterKind kind, int32_t index, std::string_view name, std::string_view unitLabel,
                               float min, float max, float defaultValue)
    : Parameter(kind, index, name, unitLabel), value_(defaultValue), min_(min), max_(max), default_(defaultValue)
{}

double FloatParameter::value()
{
    std::lock_guard<FastMutex> guard(lock_);
    return value_.load(std::memory_order_relaxed);
}

double FloatParameter::normalizedValue()
{
    return valueToNormalized(value());
}

double FloatParameter::normalizedDefault()
{
    return valueToNormalized(default_);
}

void FloatParameter::formatNormalized(double normalized, char* buffer, size_t capacity)
{
    if (!usable(buffer, capacity))
        return;
    std::snprintf(buffer, capacity, displayFormat_, normalizedToValue(normalized));
}

bool FloatParameter::parseNormalized(std::string_view text, double& normalized)
{
    normalized = NAN;
    char buffer[parseBufferSize];
    if (!copyForParsing(text, buffer))
        return false;
    // One floating-point number after optional white space, trailing
    // characters ignored. The C library's scanf conversion decides whether
    // there is one (so "0x" or "infin" are no number); it only scans, and the
    // value comes from strtod, which is defined for out-of-range numbers
    // (they become infinities).
    int scanned = -1;
    std::sscanf(buffer, "%*f%n", &scanned);
    if (scanned <= 0)
        return false;
    double number = std::strtod(buffer, nullptr);
    if (std::isnan(number))
        return false;
    // A result that is not finite is no value; a finite one is clamped.
    double result = valueToNormalized(number);
    if (!std::isfinite(result))
        return false;
    clampOutsideNormalized(result);
    normalized = result;
    return true;
}

bool FloatParameter::isStepped() const
{
    return false;
}

void FloatParameter::storeNormalized(double normalized)
{
    double v = normalizedToValue(normalized);
    std::lock_guard<FastMutex> guard(lock_);
    value_.exchange(v);
}

void FloatParameter::formatCurrent(char* buffer, size_t capacity)
{
    if (!usable(buffer, capacity))
        return;
    std::snprintf(buffer, capacity, displayFormat_, value());
}

void FloatParameter::setFromEditor(double v)
{
    if (std::isnan(v))
        return;
    beforeEditorChange();
    if (v < min_)
        v = min_;
    if (v > max_)
        v = max_;
    double n;
    {
        std::lock_guard<FastMutex> guard(lock_);
        value_.exchange(v);
        n = normalizedValue();
    }
    automateHost(n);
    notifyChanged();
}

void FloatParameter::setFromEditorNormalized(double normalized)
{
    setFromEditor(normalizedToValue(normalized));
}

// ---------------------------------------------------------------------------
// Float kinds

LinearFloatParameter::LinearFloatParameter(int32_t index, std::string_view name, std::string_view unitLabel, float min,
                                           float max, float defaultValue)
    : FloatParameter(ParameterKind::linearFloat, index, name, unitLabel, min, max, defaultValue)
{}

double LinearFloatParameter::valueToNormalized(double v)
{
    return clamp01((v - min_) / (max_ - min_));
}

double LinearFloatParameter::normalizedToValue(double x)
{
    double v = (max_ - min_) * x + min_;
    if (v > max_)
        v = max_;
    if (!(v >= min_))
        v = min_;
    return v;
}

LogFloatParameter::LogFloatParameter(int32_t index, std::string_view name, std::string_view unitLabel, float min,
                                     float max, float defaultValue)
    : FloatParameter(ParameterKind::logFloat, index, name, unitLabel, min, max, defaultValue)
{}

double LogFloatParameter::valueToNormalized(double v)
{
    return clamp01n(std::log(v / min_) / std::log(max_ / min_));
}

double LogFloatParameter::normalizedToValue(double x)
{
    return min_ * std::exp(std::log(max_ / min_) * x);
}

GainParameter::GainParameter(int32_t index, std::string_view name, std::string_view unitLabel, float min, float max,
                             float defaultValue, double shape)
    : FloatParameter(ParameterKind::gain, index, name, unitLabel, min, max, defaultValue), shape_(shape)
{}

double GainParameter::valueToNormalized(double v)
{
    return clamp01n(std::pow(std::exp(v * dbToLog) / std::exp(max_ * dbToLog), 1.0 / shape_));
}

double GainParameter::normalizedToValue(double x)
{
    return std::log(std::exp(max_ * dbToLog) * std::pow(x, shape_)) * logToDb;
}

PowFloatParameter::PowFloatParameter(int32_t index, std::string_view name, std::string_view unitLabel, float min,
                                     float max, float defaultValue, double shape)
    : FloatParameter(ParameterKind::powFloat, index, name, unitLabel, min, max, defaultValue), shape_(shape)
{}

double PowFloatParameter::valueToNormalized(double v)
{
    return std::pow(clamp01((v - min_) / (max_ - min_)), 1.0 / shape_);
}

double PowFloatParameter::normalizedToValue(double x)
{
    double v = (max_ - min_) * std::pow(x, shape_) + min_;
    if (v > max_)
        v = max_;
    if (!(v >= min_))
        v = min_;
    return v;
}

// ---------------------------------------------------------------------------
// IntegerParameter

namespace {
int32_t clampedDefault(int32_t min, int32_t max, int32_t defaultValue)
{
    if (defaultValue >= max)
        defaultValue = max;
    if (defaultValue < min)
        defaultValue = min;
    return defaultValue;
}
} // namespace

IntegerParameter::IntegerParameter(int32_t index, std::string_view name, std::string_view unitLabel, int32_t min,
                                   int32_t max, int32_t defaultValue)
    : IntegerParameter(ParameterKind::integer, index, name, unitLabel, min, max, defaultValue)
{}

IntegerParameter::IntegerParameter(ParameterKind kind, int32_t index, std::string_view name, std::string_view unitLabel,
                                   int32_t min, int32_t max, int32_t defaultValue)
    : Parameter(kind, index, name, unitLabel), value_(clampedDefault(min, max, defaultValue)), min_(min), max_(max),
      default_(clampedDefault(min, max, defaultValue))
{}

int32_t IntegerParameter::value()
{
    std::lock_guard<FastMutex> guard(lock_);
    return value_.load(std::memory_order_relaxed);
}

double IntegerParameter::integerToNormalized(int32_t v) const
{
    return clamp01((static_cast<double>(v) - min_) / (static_cast<double>(max_) - min_));
}

int32_t IntegerParameter::normalizedToInteger(double x) const
{
    // max - min in unsigned arithmetic: it wraps instead of overflowing when the range is wider than int32,
    // and the clamps below keep the result within min..max.
    int32_t range = static_cast<int32_t>(static_cast<uint32_t>(max_) - static_cast<uint32_t>(min_));
    int32_t v = roundToInt32(static_cast<double>(range) * x + min_);
    if (v > max_)
        v = max_;
    if (v < min_)
        v = min_;
    return v;
}

double IntegerParameter::normalizedValue()
{
    return integerToNormalized(value());
}

double IntegerParameter::normalizedDefault()
{
    return integerToNormalized(default_);
}

void IntegerParameter::formatNormalized(double normalized, char* buffer, size_t capacity)
{
    if (!usable(buffer, capacity))
        return;
    std::snprintf(buffer, capacity, "%d", static_cast<int>(normalizedToInteger(normalized)));
}

bool IntegerParameter::parseNormalized(std::string_view text, double& normalized)
{
    normalized = NAN;
    char buffer[parseBufferSize];
    if (!copyForParsing(text, buffer))
        return false;
    // One decimal integer after optional white space, as "%d" reads it, but
    // with a bounded conversion: numbers beyond the 64-bit range saturate.
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(buffer, &end, 10);
    if (end == buffer)
        return false;
    normalized = clamp01((static_cast<double>(n) - min_) / (static_cast<double>(max_) - min_));
    return true;
}

bool IntegerParameter::isStepped() const
{
    return true;
}

void IntegerParameter::storeNormalized(double normalized)
{
    int32_t v = normalizedToInteger(normalized);
    std::lock_guard<FastMutex> guard(lock_);
    value_.exchange(v);
}

void IntegerParameter::formatCurrent(char* buffer, size_t capacity)
{
    if (!usable(buffer, capacity))
        return;
    std::snprintf(buffer, capacity, "%d", static_cast<int>(value()));
}

void IntegerParameter::setFromEditor(int32_t v)
{
    beforeEditorChange();
    double n;
    {
        std::lock_guard<FastMutex> guard(lock_);
        if (v > max_)
            v = max_;
        if (v < min_)
            v = min_;
        value_.exchange(v);
        n = normalizedValue();
    }
    automateHost(n);
    notifyChanged();
}

void IntegerParameter::setFromEditorNormalized(double normalized)
{
    setFromEditor(normalizedToInteger(normalized));
}

// ---------------------------------------------------------------------------
// EnumParameter

EnumParameter::EnumParameter(int32_t index, std::string_view name, std::string_view unitLabel,
                             const std::string_view* names, int32_t nameCount, int32_t defaultValue)
    : IntegerParameter(ParameterKind::enumeration, index, name, unitLabel, 0, nameCount > 0 ? nameCount - 1 : 0,
                       defaultValue)
{
    if (names != nullptr)
        for (int32_t i = 0; i < nameCount; ++i)
            names_.append(names[i]);
}

std::string_view EnumParameter::valueName(int32_t v) const
{
    if (v < 0 || static_cast<size_t>(v) >= names_.length())
        return std::string_view();
    return names_.ptr()[v];
}

void EnumParameter::formatCurrent(char* buffer, size_t capacity)
{
    if (!usable(buffer, capacity))
        return;
    std::string_view text = valueName(value());
    size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    if (n != 0)
        std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

void EnumParameter::formatNormalized(double normalized, char* buffer, size_t capacity)
{
    if (!usable(buffer, capacity))
        return;
    std::string_view text = valueName(normalizedToInteger(normalized));
    std::snprintf(buffer, capacity, "%.*s", static_cast<int>(text.size()), text.data() ? text.data() : "");
}

bool EnumParameter::parseNormalized(std::string_view text, double& normalized)
{
    normalized = NAN;
    for (size_t i = 0; i < names_.length(); ++i) {
        if (names_.ptr()[i] == text) {
            normalized = clamp01((static_cast<double>(i) - min_) / (static_cast<double>(max_) - min_));
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// BoolParameter

BoolParameter::BoolParameter(int32_t index, std::string_view name, std::string_view unitLabel, bool defaultValue)
    : Parameter(ParameterKind::boolean, index, name, unitLabel), value_(defaultValue ? 1 : 0), default_(defaultValue)
{}

bool BoolParameter::value()
{
    std::lock_guard<FastMutex> guard(lock_);
    return value_.load(std::memory_order_relaxed) != 0;
}

double BoolParameter::normalizedValue()
{
    return value() ? 1.0 : 0.0;
}

double BoolParameter::normalizedDefault()
{
    return default_ ? 1.0 : 0.0;
}

void BoolParameter::formatNormalized(double normalized, char* buffer, size_t capacity)
{
    if (!usable(buffer, capacity))
        return;
    std::snprintf(buffer, capacity, "%s", normalized >= 0.5 ? "yes" : "no");
}

bool BoolParameter::parseNormalized(std::string_view text, double& normalized)
{
    normalized = NAN;
    if (text == std::string_view("no", 2)) {
        normalized = 0.0;
        return true;
    }
    if (text == std::string_view("yes", 3)) {
        normalized = 1.0;
        return true;
    }
    return false;
}

bool BoolParameter::isStepped() const
{
    return true;
}

void BoolParameter::storeNormalized(double normalized)
{
    uint8_t v = normalized >= 0.5 ? 1 : 0;
    std::lock_guard<FastMutex> guard(lock_);
    value_.exchange(v);
}

void BoolParameter::formatCurrent(char* buffer, size_t capacity)
{
    if (!usable(buffer, capacity))
        return;
    std::snprintf(buffer, capacity, "%s", value() ? "yes" : "no");
}

void BoolParameter::setFromEditor(bool v)
{
    beforeEditorChange();
    double n;
    {
        std::lock_guard<FastMutex> guard(lock_);
        value_.exchange(v ? 1 : 0);
        n = normalizedValue();
    }
    automateHost(n);
    notifyChanged();
}

} // namespace plugkit
