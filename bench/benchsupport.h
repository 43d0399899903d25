#pragma once
// What the adapter benchmarks share: the least of the repetitions as a
// statistic, the process's resident and peak memory, the heap in use, a client
// without signal work, and a main that closes the run with the adapter's own
// cost per call against the product's best block time.

#include "plugkit/client/client.h"
#include "plugkit/core/memory.h"
#include "tarrowin/main.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#ifndef TARROWIN_BENCH_BUILD_TYPE
#define TARROWIN_BENCH_BUILD_TYPE "unknown"
#endif

namespace benchsupport {

// The least of the repetitions: the figure least disturbed by other work on the machine.
inline double minimum(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

inline long residentKiB()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

inline long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // KiB on Linux
}

// Bytes the heap has handed out and not had back: its arena blocks and the
// large blocks it maps on their own (which the first instances of a process
// get, before the heap raises its mapping threshold).
inline size_t heapBytesInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A client that does no signal work, so that what an adapter costs beyond the
// client's own processing stands out from the machine's noise (the product's
// block time moves by more than the adapter's whole cost from one instance to
// the next): the same stereo layout and block size as the product.
class SilentClient : public plugkit::Client {
public:
    explicit SilentClient(bool receivesMidi = false) : receivesMidi_(receivesMidi) { buildFromHooks(); }
    plugkit::IGraphics* makeEditor() override { return nullptr; }
    void prepare(double, int32_t, int32_t, int32_t) override {}
    int32_t latencyFrames(double) override { return 0; }
    float tailSeconds() override { return 0.0f; }
    int32_t maxBlockFrames() override { return tarrowin::Tarrowin::blockFrames; }
    void processFrames(float* const*, int32_t, float* const* outputs, int32_t, int32_t, plugkit::TransportInfo) override
    {
        benchmark::DoNotOptimize(outputs[0]);
    }
    plugkit::Vec<plugkit::Parameter*> makeParameters() override { return plugkit::Vec<plugkit::Parameter*>(); }
    plugkit::Vec<plugkit::Preset*> makeFactoryPresets() override { return plugkit::Vec<plugkit::Preset*>(); }
    plugkit::ProductDescription makeDescription() override
    {
        plugkit::ProductDescription description;
        description.receivesMidi = receivesMidi_;
        return description;
    }
    plugkit::Vec<plugkit::ChannelLayout> makeChannelLayouts() override
    {
        plugkit::Vec<plugkit::ChannelLayout> layouts;
        layouts.append({2, 2});
        return layouts;
    }

private:
    bool receivesMidi_;
};

inline plugkit::Client* makeTarrowin()
{
    return plugkit::createObject<tarrowin::Tarrowin>();
}

inline plugkit::Client* makeSilent()
{
    return plugkit::createObject<SilentClient>();
}

// One line of the closing summary: the adapter's own time per call is the
// least time of `adapter` (the adapter around the silent client) less the
// least time of `direct` (the silent client called directly), set against the
// least time of `product` (the product's block called directly; the least of
// its repetitions, each on a new instance, is its best heap layout).
struct OwnCost {
    const char* label;
    std::string adapter;
    std::string direct;
    std::string product;
};

// Keeps the least real time per iteration of every benchmark, in ns, from
// its single runs or from its "min" aggregate (the benchmarks below show only
// their aggregates), and the median of its repetitions where there is one.
class LeastTimes : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0)
                continue;
            // Keyed by function and arguments only: the same whatever the
            // repetitions or minimum time the command line asks for.
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            const double ns = run.GetAdjustedRealTime() * timeUnitToNs(run.time_unit);
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                median_[name] = ns;
                continue;
            }
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "min")
                continue;
            auto found = least_.find(name);
            if (found == least_.end() || ns < found->second)
                least_[name] = ns;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    bool has(const std::string& name) const { return least_.count(name) != 0; }
    double least(const std::string& name) const { return least_.at(name); }
    // The median of the repetitions, or the least time without repetitions.
    double median(const std::string& name) const
    {
        auto found = median_.find(name);
        return found != median_.end() ? found->second : least_.at(name);
    }

private:
    static double timeUnitToNs(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kSecond:
            return 1e9;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kMicrosecond:
            return 1e3;
        default:
            return 1.0;
        }
    }
    std::map<std::string, double> least_;
    std::map<std::string, double> median_;
};

// The body of an adapter benchmark's main: the usual run, with the build type
// in the context, then one line per OwnCost whose three benchmarks ran.
inline int runWithOwnCostSummary(int argc, char** argv, const std::vector<OwnCost>& lines)
{
    benchmark::AddCustomContext("build_type", TARROWIN_BENCH_BUILD_TYPE
                                " (the native preset; the delivered DLLs are built as Release)");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    LeastTimes reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool first = true;
    for (const OwnCost& line : lines) {
        if (!reporter.has(line.adapter) || !reporter.has(line.direct) || !reporter.has(line.product))
            continue;
        if (first) {
            std::printf("\nAdapter's own cost per call: the adapter around the silent client less the silent\n"
                        "client called directly (least times; medians in brackets), against the product's\n"
                        "best block called directly:\n");
            first = false;
        }
        const double own = reporter.least(line.adapter) - reporter.least(line.direct);
        const double ownMedian = reporter.median(line.adapter) - reporter.median(line.direct);
        const double block = reporter.least(line.product);
        std::printf("  %-40s own %6.1f ns (%6.1f)  product block %7.1f ns (%7.1f)  share %5.2f %%\n", line.label, own,
                    ownMedian, block, reporter.median(line.product), 100.0 * own / block);
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace benchsupport
