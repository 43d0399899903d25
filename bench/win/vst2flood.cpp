// The longest 64-frame callback of a VST2 DLL while another thread floods it
// with host changes, for each kind of flood: the DLL is loaded as a host loads
// it, so the figure includes the system's share (under wine, its threads and
// synchronisation). Usage: vst2flood <plug-in DLL> [seconds per run] [runs].
// Prints one line per run and the longest and least of the runs per kind.

#include "bench/floodrun.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

intptr_t VST2_CALL silentHost(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: vst2flood <plug-in DLL> [seconds per run] [runs]\n");
        return 2;
    }
    const double seconds = argc > 2 ? std::atof(argv[2]) : 1.0;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    HMODULE library = LoadLibraryA(argv[1]);
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    using Entry = vst2::AEffect*(VST2_CALL*)(vst2::audioMasterCallback);
    auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library, "VSTPluginMain")));
    if (entry == nullptr) {
        std::fprintf(stderr, "no VSTPluginMain in %s\n", argv[1]);
        return 1;
    }
    std::printf("%s, %d-bit, %d runs of %.1f s per flood kind\n", argv[1], int(sizeof(void*) * 8), runs, seconds);
    const floodrun::Flood kinds[] = {floodrun::Flood::sameSampleRate, floodrun::Flood::mainsToggle,
                                     floodrun::Flood::sizesAndArrangements};
    for (floodrun::Flood kind : kinds) {
        double longest = 0.0, least = 1.0e9;
        for (int run = 0; run < runs; ++run) {
            vst2::AEffect* effect = entry(silentHost);
            if (effect == nullptr) {
                std::fprintf(stderr, "no instance\n");
                return 1;
            }
            const floodrun::FloodResult r = floodrun::measureFloodedCallbacks(effect, kind, seconds);
            effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0.0f);
            std::printf("  %-46s run %d: longest %8.3f ms, median %.4f ms, %lld callbacks, %lld host calls\n",
                        floodrun::floodName(kind), run + 1, r.longestMs, r.medianMs, (long long)r.callbacks,
                        (long long)r.changes);
            longest = r.longestMs > longest ? r.longestMs : longest;
            least = r.longestMs < least ? r.longestMs : least;
        }
        std::printf("%-48s longest callback: %.3f ms at most, %.3f ms in the best run\n", floodrun::floodName(kind),
                    longest, least);
    }
    FreeLibrary(library);
    return 0;
}
