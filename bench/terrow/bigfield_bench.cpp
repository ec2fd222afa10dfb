// The largest fields the file rules allow: 9,999 elements (5,000 magnets with 4,999 balls on them),
// opened from their file into the scene with every look and shadow, closed again, and 200 physics
// steps of a run. The same field at a tenth of the size is measured in the same run: opening and
// closing should take about ten times as long, not a hundred, and the last steps of the run should
// cost what the first did. Counters: open_s, close_s; first20_ms, last20_ms and peak20_ms (the mean
// step of the first and the last 20 of 200, and of the dearest 20 in a row). The balls stand one on
// each magnet (held at once), or two high over half the magnets (they fall, roll and are pulled).
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <brondel/bractor.h>
#include <brondel/brfw.h>
#include <brondel/brpixmap.h>
#include <brondel/brscene.h>
#include <brondel/brv1db.h>

#include "terrow/phys/phstep.h"
#include "terrow/phys/phworld.h"
#include "terrow/trfield.h"
#include "terrow/trfx.h"
#include "terrow/trlook.h"
#include "terrow/trmsg.h"
#include "terrow/trplay.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t0)
{
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

struct Scene {
    br_actor *world = nullptr, *camera = nullptr, *root = nullptr, *opaque = nullptr, *translucent = nullptr;
    br_pixelmap *view = nullptr, *depth = nullptr;
    bool ok = false;

    Scene()
    {
        TrSetBoxHook([](const char *text, unsigned) {
            fprintf(stderr, "terrow_bigfield_bench: %s\n", text);
            return 1;
        });
        if (BrBegin() != 0)
            return;
        BrZbBegin(BR_PMT_RGB_565, BR_PMT_DEPTH_16);
        if (chdir(VOK_BIN_DIR) != 0 || !Look_LoadAll())
            return;
        world = BrActorAllocate(BR_ACTOR_NONE, nullptr);
        camera = BrActorAdd(world, BrActorAllocate(BR_ACTOR_CAMERA, nullptr));
        view = BrPixelmapAllocate(BR_PMT_RGB_565, 640, 451, nullptr, 0);
        depth = BrPixelmapMatch(view, BR_PM_USE_DEPTH_16);
        TrInstallLookHooks();
        TrInstallFxHooks(view, depth, camera);
        TrSimInstallPhysics("/dev/null");
        TrPlayModeGet()->game = 1;
        root = BrActorAdd(world, BrActorAllocate(BR_ACTOR_NONE, nullptr));
        translucent = BrActorAdd(root, BrActorAllocate(BR_ACTOR_NONE, nullptr));
        opaque = BrActorAdd(root, BrActorAllocate(BR_ACTOR_NONE, nullptr));
        ok = true;
    }
};

Scene &scene()
{
    static Scene s;
    return s;
}

// `count` elements: magnets on the floor, 100 a row, and the balls either one on every magnet but the
// last (`stacked` 0) or two high over the first half of the magnets (`stacked` 1: they fall and roll).
std::string field_file(int count, int stacked = 0)
{
    const std::string path = "/tmp/terrow_bigfield_" + std::to_string(getpid()) + "_" + std::to_string(count) + ".trl";
    TrPalya *f = Palya_NewEmpty();
    const int magnets = (count + 1) / 2;
    for (int i = 0; i < magnets; i++)
        Palya_AddElem(f, Elem_New(i % 100, 0, i / 100, 0, TY_T_MAGNES, EF_NOT_BALL | EF_LEVEL_PART));
    for (int i = 0; i < count - magnets; i++) {
        const int half = stacked ? (magnets / 2 + 99) / 100 * 100 : magnets;
        const int cell = i % half, layer = 1 + i / half;
        Palya_AddElem(f, Elem_New(cell % 100, layer, cell / 100, i % 4, i % 3 == 0 ? TY_G_GUMI : TY_G_FEM,
                                  EF_BALL | EF_LEVEL_PART));
    }
    f->ballsNeeded = 1;
    Palya_FSave(path.c_str(), f);
    Palya_Free(f);
    return path;
}

void BM_OpenAndClose(benchmark::State &state)
{
    Scene &s = scene();
    if (!s.ok) {
        state.SkipWithError("no data");
        return;
    }
    const std::string path = field_file(int(state.range(0)));
    double open = 0, close = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        Palya_Replace(path.c_str(), s.opaque, s.translucent, s.root);
        open += seconds_since(t0);
        if (Palya_Current() == nullptr || Palya_Current()->count != state.range(0)) {
            state.SkipWithError("the field did not open whole");
            break;
        }
        t0 = clock_type::now();
        Palya_Release();
        close += seconds_since(t0);
    }
    unlink(path.c_str());
    state.counters["open_s"] = open / double(state.iterations());
    state.counters["close_s"] = close / double(state.iterations());
}
BENCHMARK(BM_OpenAndClose)->Arg(999)->Arg(9999)->Iterations(1)->Unit(benchmark::kSecond);

void BM_RunSteps(benchmark::State &state)
{
    Scene &s = scene();
    if (!s.ok) {
        state.SkipWithError("no data");
        return;
    }
    const std::string path = field_file(int(state.range(0)), int(state.range(1)));
    Palya_Replace(path.c_str(), s.opaque, s.translucent, s.root);
    if (Palya_Current() == nullptr || Palya_Current()->count != state.range(0)) {
        state.SkipWithError("the field did not open whole");
        return;
    }
    double first = 0, last = 0, peak = 0;
    for (auto _ : state) {
        Sim_Start();
        double window[10] = {};
        for (int k = 0; k < 200; k++) {
            auto t0 = clock_type::now();
            Sim_World().counters = {};
            Phys_Step(Sim_World(), Palya_Current(), k * TR_STEP_MS);
            TrStepHandler(uint32_t(k * TR_STEP_MS));
            window[k / 20] += seconds_since(t0);
        }
        Sim_Stop();
        first += window[0];
        last += window[9];
        double dearest = 0;
        for (double w : window)
            dearest = w > dearest ? w : dearest;
        peak += dearest;
    }
    Palya_Release();
    unlink(path.c_str());
    const double n = 20.0 * double(state.iterations());
    state.counters["first20_ms"] = 1000 * first / n;
    state.counters["last20_ms"] = 1000 * last / n;
    state.counters["peak20_ms"] = 1000 * peak / n;
}
BENCHMARK(BM_RunSteps)->Args({999, 0})->Args({9999, 0})->Args({999, 1})->Args({9999, 1})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
