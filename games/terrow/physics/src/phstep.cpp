// One fixed step of the world, pass by pass: the passes live in files of their own but for the
// removal (pass 7), which is short and runs here (see README.md).
#include "phpairs.h"
#include "phpass.h"

using namespace phys_detail;

namespace {

// The world's ball pair lists, made on the first step that needs them.
PhPairGrid &pair_grid(PhWorld &w)
{
    if (w.pairGrid == nullptr)
        w.pairGrid = new PhPairGrid();
    return *w.pairGrid;
}

}  // namespace

int Phys_Step(PhWorld &w, TrPalya *field, int32_t timeMs)
{
    g_world = &w;
    w.removedCount = 0;
    if (w.balls == nullptr)
        return 1;
    PhScope scope;
    const float now = static_cast<float>(timeMs) / 1000.0f;
    mark_dormant(w, w.balls->currentTime < now ? now - w.balls->currentTime : 0.025f, now);
    enter_goals(w);
    if (move_balls(w, field, timeMs, now)) {
        count_still(w);
        return 1;
    }
    // The pair lists first: the sweep reads the places they keep.
    PhPairGrid &grid = pair_grid(w);
    build_pairs(w, grid, true);
    sweep_pairs(w, grid, scratch(w).travels);
    pair_pass(w, grid);
    const uint32_t piecesBefore = w.piecesGeneration;
    piece_pass(w, field);

    // Removal. Deleted balls leave the list: the rest are numbered anew.
    const bool removed = w.finished != nullptr;
    while (w.finished != nullptr)
        delete w.finished;
    if (removed)
        list_awake(w);

    // Every awake ball's slots, found in the piece pass: a piece may have gone in this step, and a
    // ball may have come to rest in a step that ended early, both unseen by the slots it keeps
    // (they hold their own key). Found again when a piece changed or went (a ball removed changes
    // no other ball's slots).
    if (w.piecesGeneration != piecesBefore)
        for (PhBall *b : scratch(w).awake.balls)
            record_supports(*b);
    // A finish code is set only together with the finished list: the rest of the objects need no walk.
    for (PhElem *o = w.finished; o != nullptr; o = o->nextFinished)
        o->finishAge++;

    if (removed)
        build_pairs(w, grid, false);
    settle(w, grid, separate(w, grid, !removed, scratch(w).held));
    count_still(w, &w.expectedEnergy);
    return 0;
}

PhStepScratch &phys_detail::make_scratch(PhWorld &w)
{
    w.stepScratch = new PhStepScratch();
    return *w.stepScratch;
}

// What the first step would find first, found as the run is built (the game builds the world when
// a field loads): the step's array of the list, each ball's sure box for the piece it lies on, and
// for an iron ball no magnet reaches, the box where that stays so, as its first step's walk over
// the magnets would find them where it stands. Each is kept with what it was found for, so a ball
// moved or a piece changed before the first step finds them anew.
void phys_detail::step_ready(PhWorld &w)
{
    list_awake(w);
    const std::vector<PhBall *> &all = scratch(w).awake.all;
    scratch(w).Reserve(all.size());
    pair_grid(w).Ready(all);
    const bool fast = Phys_FastPaths();
    for (PhBall *b : all) {
        if (b->support != nullptr && b->support != b)
            surely_on(*b, *b->support, fast);
        if (fast && b->finishCode == 0 && b->goal == nullptr && !b->sinking)
            phys_detail::note_open(*b);
        if (b->type != TY_G_FEM || !b->position.Valid() || magnets_surely_far(*b))
            continue;
        bool within = false;
        for (const PhMagnet *m = w.magnets; m != nullptr && !within; m = m->nextMagnet)
            within = !m->boxLow.Valid() || !m->boxHigh.Valid() ||
                     !PhElem_OutOfReach(m->boxLow, m->boxHigh, b->position, b->radius);
        if (!within)
            find_magnets_far(*b);
    }
}
