#pragma once
// A recording host for the tests of an editor whose host acts from inside the
// editor's own gestures: it records begin, value and end of each gesture, may
// run one action (close or destroy the editor, say) inside one chosen report,
// and checks that every begin is matched by exactly one end. `Host` takes the
// reports from test elements directly; `ActingHostCommand` takes them as the
// host command of a client, as parameter-bound widgets make them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugkit/client/client.h"

namespace gesturetest {

// Records "b<id>", "a<id>" and "e<id>" (begin, automate, end) and runs
// action once, from inside the report numbered actAt (counted from 0).
struct Host {
    void report(char kind, int32_t id)
    {
        events.push_back(std::string(1, kind) + std::to_string(id));
        if (int32_t(events.size()) - 1 == actAt && action) {
            acted = true;
            heardBeforeAction = events.size();
            auto run = std::move(action);
            action = nullptr;
            run();
        }
    }
    void begin(int32_t id) { report('b', id); }
    void automate(int32_t id) { report('a', id); }
    void end(int32_t id) { report('e', id); }

    std::vector<std::string> events;
    int32_t actAt = -1;
    std::function<void()> action;
    bool acted = false;
    size_t heardBeforeAction = 0; // the reports up to and including the one that acted
};

// The same host behind a client's host command; ids are parameter indices.
class ActingHostCommand : public plugkit::IHostCommand, public Host {
public:
    void beginEdit(int32_t index) override { begin(index); }
    void automate(int32_t index, float) override { Host::automate(index); }
    void endEdit(int32_t index) override { end(index); }
    bool askHostResize(int32_t, int32_t) override { return false; }
    plugkit::DawKind hostKind() override { return plugkit::DawKind::unknown; }
};

// Every "b" opens its id's gesture and every "e" closes it: no begin of an open
// gesture, no end or value of a closed one, and (when closed is true) none
// left open.
inline testing::AssertionResult pairedGestures(const std::vector<std::string>& events, bool closed = true)
{
    std::string text;
    for (const std::string& e : events)
        text += e + " ";
    std::map<std::string, bool> open;
    for (const std::string& e : events) {
        const std::string id = e.substr(1);
        const bool wasOpen = open[id];
        if ((e[0] == 'b' && wasOpen) || (e[0] != 'b' && !wasOpen))
            return testing::AssertionFailure() << "unpaired at " << e << " in: " << text;
        open[id] = e[0] != 'e';
    }
    if (closed)
        for (const auto& [id, isOpen] : open)
            if (isOpen)
                return testing::AssertionFailure() << "gesture " << id << " left open in: " << text;
    return testing::AssertionSuccess();
}

// The reports from index `from` to `until` (not included), which came after
// the host closed the editor having heard the first `from`: each may only end
// a gesture that was open at the close, each such gesture once.
inline testing::AssertionResult onlyEndsAfterTheClose(const std::vector<std::string>& events, size_t from, size_t until)
{
    std::string text;
    for (size_t i = 0; i < events.size(); ++i)
        text += (i == from ? "[closed] " : "") + events[i] + " ";
    std::map<std::string, bool> open;
    for (size_t i = 0; i < from && i < events.size(); ++i)
        open[events[i].substr(1)] = events[i][0] != 'e';
    for (size_t i = from; i < until && i < events.size(); ++i) {
        const std::string id = events[i].substr(1);
        if (events[i][0] != 'e' || !open[id])
            return testing::AssertionFailure() << events[i] << " after the close in: " << text;
        open[id] = false;
    }
    return testing::AssertionSuccess();
}

// What a host does from inside the report it acts in.
enum class HostAction { closeEditor, closeAndOpenAgain, destroyEditor, destroyWindow };

inline const char* hostActionName(HostAction action)
{
    switch (action) {
    case HostAction::closeEditor:
        return "closes the editor";
    case HostAction::closeAndOpenAgain:
        return "closes the editor and opens it again";
    case HostAction::destroyEditor:
        return "destroys the editor";
    case HostAction::destroyWindow:
        return "destroys the window holding the editor (and closes the editor afterwards)";
    }
    return "?";
}

// The reports with "[closed]" in front of the first one heard after the close.
inline std::vector<std::string> markClose(std::vector<std::string> events, size_t heardBeforeClose)
{
    events.insert(events.begin() + std::ptrdiff_t(std::min(heardBeforeClose, events.size())), "[closed]");
    return events;
}

} // namespace gesturetest
