// The run of the current field: the game clock, the fixed 25 ms steps of the physics, what each step
// reported (sounds, debris, balls sunk), the stop with its verdict, and the start and stop keys.
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <brondel/bractor.h>
#include <brondel/brmodel.h>

#include "terrow/phys/phstep.h"
#include "terrow/phys/phworld.h"
#include "terrow/trmsg.h"
#include "terrow/trplay.h"
#include "win32/wintime.h"

namespace {

// Zero-initialised except paused = 1, so until a run unpauses, TrGameClock reads pauseStart rather
// than the real time.
TrSimState g_sim = [] {
    TrSimState s{};
    s.paused = 1;
    return s;
}();
PhWorld g_world;  // the game's one physics world

// A debris element and the shard set made from it.
struct Debris {
    // The field element made for the debris; removed from the field when the entry is dropped.
    TrElem *elem;
    // Handle returned by the shardsNew hook; it is handed back to shardsStep and shardsFree.
    void *shards;
};

// Every member of the hook table may be null, so each wrapper below tests the member before
// calling it.
const TrPlayHooks &hooks()
{
    return *TrPlayHooksGet();
}

void sound(int id)
{
    if (hooks().sound != nullptr)
        hooks().sound(id);
}

void status(const char *text, int32_t ms)
{
    if (hooks().status != nullptr)
        hooks().status(text, ms);
}

void post(int32_t key)
{
    if (hooks().postKey != nullptr)
        hooks().postKey(key);
}

// Skips elements no longer in the current field. Field_SuppressChangeMark returns the previous
// setting, which is restored afterwards, so nested suppression keeps the outer state.
void remove_quietly(TrElem *e)
{
    TrPalya *field = Palya_Current();
    if (field == nullptr || Palya_IndexOf(field, e) < 0)
        return;
    const int was = Field_SuppressChangeMark(1);
    Palya_Remove(e);
    Field_SuppressChangeMark(was);
}

// Frees the node's shard set and removes its debris element: the node's successor.
TrNode *drop_debris(TrNode *node)
{
    auto *d = static_cast<Debris *>(node->item);
    TrNode *next = node->next;
    // The head is checked before removal: Node_Remove's return is taken as the new head only when
    // the removed node was the head.
    const bool first = node == g_sim.debris;
    if (d->shards != nullptr && hooks().shardsFree != nullptr)
        hooks().shardsFree(d->shards);
    remove_quietly(d->elem);
    free(d);
    TrNode *head = Node_Remove(node);
    if (first)
        g_sim.debris = head;
    return next;
}

// With out true, each marker actor is detached from its parent. With out false, a detached marker
// is put back under its element's actor, but only when that actor exists.
void markers_out(bool out)
{
    TrPalya *field = Palya_Current();
    if (field == nullptr)
        return;
    for (int32_t i = 0; i < field->count; i++) {
        TrElem *e = field->elements[i];
        if (e->markerActor == nullptr)
            continue;
        if (out && e->markerActor->parent != nullptr)
            BrActorRemove(e->markerActor);
        else if (!out && e->markerActor->parent == nullptr && e->actor != nullptr)
            BrActorAdd(e->actor, e->markerActor);
    }
}

// Makes a debris element at coordinates -1 with the destroyed element's direction, the type from
// TrDebrisType and EF_RUN_MADE, so cleanup removes it. It copies the destroyed actor's transform
// and lists the debris only when shards are made.
void make_debris(TrElem *e, uint32_t time)
{
    TrPalya *field = Palya_Current();
    const EIo &io = *e->io;
    // Debris carries no class: it is neither a ball nor a piece of the field.
    TrElem *d = Elem_NewV(-1, -1, -1, io.direction, TrDebrisType(io.type), EF_RUN_MADE, 0);
    const int was = Field_SuppressChangeMark(1);
    Palya_AddElem(field, d);
    Field_SuppressChangeMark(was);
    if (hooks().lookMake != nullptr)
        hooks().lookMake(d);
    Palya_Reattach(d);
    if (io.variant != 0 && hooks().lookSetMaterialOf != nullptr)
        hooks().lookSetMaterialOf(d, io.type, io.variant);
    if (d->actor != nullptr && e->actor != nullptr)
        d->actor->t = e->actor->t;
    void *shards = hooks().shardsNew != nullptr ? hooks().shardsNew(d, time) : nullptr;
    if (shards == nullptr)
        return;  // without shards the piece goes at the clean-up
    auto *item = static_cast<Debris *>(malloc(sizeof(Debris)));
    if (item == nullptr) {
        if (hooks().shardsFree != nullptr)
            hooks().shardsFree(shards);
        return;
    }
    *item = {d, shards};
    TrNode *head = Node_Push(item, g_sim.debris);
    // An unchanged head from Node_Push counts as a failed push. The shards and the item are freed,
    // but the element stays and goes at cleanup through EF_RUN_MADE.
    if (head == g_sim.debris) {
        if (hooks().shardsFree != nullptr)
            hooks().shardsFree(shards);
        free(item);
        return;
    }
    g_sim.debris = head;
}

// Drops all debris first. It then gives each actor back the BR_ACTOR_MODEL type that TrStepHandler
// took away, and reattaches actors left outside the field's opaque and translucent parents.
// Run-made elements are removed, and the run's flags are cleared on what remains.
void cleanup()
{
    while (g_sim.debris != nullptr)
        drop_debris(g_sim.debris);
    TrPalya *field = Palya_Current();
    if (field == nullptr)
        return;
    for (int32_t i = field->count - 1; i >= 0; i--) {
        TrElem *e = field->elements[i];
        if (e->actor != nullptr) {
            e->actor->type = BR_ACTOR_MODEL;
            TrActionFreeForActor(e->actor);
            if (e->actor->parent == nullptr ||
                (e->actor->parent != field->opaqueParent && e->actor->parent != field->translucentParent))
                Palya_Reattach(e);
        }
        if (e->io->flags & EF_RUN_MADE)
            remove_quietly(e);
    }
    for (int32_t i = 0; i < field->count; i++)
        field->elements[i]->io->flags &= ~(EF_SUNK | EF_DESTROYED | EF_HANDLED);
}

// Level 2 plays the hard sound, level 1 the soft one, and any other level is silent.
void counter_sound(int32_t level, int hard, int soft)
{
    if (level == 2)
        sound(hard);
    else if (level == 1)
        sound(soft);
}

uint32_t now()
{
    return timeGetTime();
}

}  // namespace

extern "C" {

void Sim_ForgetDebris(TrElem *elem)
{
    for (TrNode *n = g_sim.debris; n != nullptr; n = n->next) {
        auto *d = static_cast<Debris *>(n->item);
        if (d->elem != elem)
            continue;
        if (d->shards != nullptr && hooks().shardsFree != nullptr)
            hooks().shardsFree(d->shards);
        free(d);
        g_sim.debris = Node_Remove(n);
        return;
    }
}

TrSimState *TrSimGet(void)
{
    return &g_sim;
}

int32_t TrDebrisType(int32_t type)
{
    switch (type) {
    case 0: case 1: case 2: case 3: case 10: case 11: case 21: case 22: case 24: case 25:
        return type + TY_DEBRIS_BASE;
    default:
        return TY_DEBRIS_OTHER;
    }
}

// Game time is real time minus clockStart, frozen at pauseStart while paused. A backward jump
// pulls lastClock down to t. A gap of 501 ms or more, or any captured frame, moves clockStart so
// the clock gains exactly 55 ms. For example, with lastClock 1000 and t 1800, clockStart gains
// 745, and both the result and lastClock become 1055. Fast mode triples only the returned value,
// not lastClock.
uint32_t TrGameClock(void)
{
    const uint32_t real = g_sim.paused ? g_sim.pauseStart : now();
    const uint32_t t = real - g_sim.clockStart;
    if (g_sim.lastClock > t)
        g_sim.lastClock = t;
    uint32_t out;
    if (t - g_sim.lastClock < 501 && !g_sim.capture) {
        g_sim.lastClock = t;
        out = t;
    } else {
        // After a stall, and for every captured frame, the game moves on by one 55 ms slice.
        g_sim.clockStart -= g_sim.lastClock - t + 55;
        g_sim.lastClock += 55;
        out = g_sim.lastClock;
    }
    return g_sim.fast ? out * 3 : out;
}

// Normalises the argument to 0 or 1, so repeated calls with the same state do nothing. On resume,
// clockStart moves forward by the paused span: a 2000 ms pause adds 2000, so the game clock
// continues from where it stopped.
void TrSetPaused(int32_t paused)
{
    paused = paused != 0;
    if (paused == g_sim.paused)
        return;
    if (paused) {
        g_sim.pauseStart = now();
        g_sim.paused = 1;
    } else {
        g_sim.clockStart += now() - g_sim.pauseStart;
        g_sim.paused = 0;
    }
}

void TrSetCapture(int32_t on)
{
    g_sim.capture = on != 0;
}

PhWorld &Sim_World(void) { return g_world; }

// Clears the step time and the world counters, then builds the world. Returns 0 when there is no
// current field.
int Sim_Start(void)
{
    g_sim.simTime = 0;
    g_world.counters = {};
    TrPalya *field = Palya_Current();
    return field != nullptr ? Phys_Build(g_world, field) : 0;
}

// Advances each debris first; a nonzero shardsStep drops that entry. It then runs physics steps
// from simTime until target is reached. A step with an event returns 1 only once no debris is
// left, so shards finish before the run ends. With 25 ms steps, simTime 0 and target 60, it steps
// at 0, 25 and 50, leaves simTime at 75 and returns 0.
int Sim_Advance(uint32_t target)
{
    for (TrNode *n = g_sim.debris; n != nullptr;) {
        auto *d = static_cast<Debris *>(n->item);
        if (hooks().shardsStep != nullptr && hooks().shardsStep(d->shards, target))
            n = drop_debris(n);
        else
            n = n->next;
    }
    if (!TrPlayModeGet()->game && TrPlayModeGet()->debug) {
        char text[64];
        snprintf(text, sizeof text, "Running %5d s %3d ms", int(target / 1000), int(target % 1000));
        status(text, 0);
    }
    TrPalya *field = Palya_Current();
    // Nothing is stepped when the simulation is already at or past the target.
    if (field == nullptr || g_sim.simTime >= target)
        return 0;
    for (;;) {
        // The counters are cleared before every step, so TrStepHandler's impact sounds reflect
        // that step alone.
        g_world.counters = {};
        const int event = Phys_Step(g_world, field, int32_t(g_sim.simTime));
        TrStepHandler(g_sim.simTime);
        if (event != 0 && g_sim.debris == nullptr)
            return 1;
        g_sim.simTime += TR_STEP_MS;
        if (g_sim.simTime >= target)
            return 0;
    }
}

// The first pass handles removed elements that are sunk or destroyed, not yet handled and still
// shown as models. It hides each, counts and plays the goal sound for sunk balls, marks it
// handled, and collects those with EF_NOT_BALL for background repair. The second pass makes debris
// for each destroyed element.
void TrStepHandler(uint32_t time)
{
    PhWorld &w = g_world;
    std::vector<TrElem *> collected;
    for (int32_t i = 0; i < w.removedCount; i++) {
        TrElem *e = w.removed[i];
        uint32_t &f = e->io->flags;
        if (!(f & (EF_SUNK | EF_DESTROYED)) || (f & EF_HANDLED) || e->actor == nullptr ||
            e->actor->type != BR_ACTOR_MODEL)
            continue;
        e->actor->type = BR_ACTOR_NONE;
        if (!(f & EF_DESTROYED)) {
            if (hooks().tallyAddBall != nullptr)
                hooks().tallyAddBall(e);
            sound(TR_SND_GOAL);
        }
        f |= EF_HANDLED;
        if (f & EF_NOT_BALL)
            collected.push_back(e);
    }
    if (!collected.empty() && hooks().backgroundRepair != nullptr)
        hooks().backgroundRepair(collected.data(), int32_t(collected.size()));
    for (int32_t i = 0; i < w.removedCount; i++) {
        TrElem *e = w.removed[i];
        if (!(e->io->flags & EF_DESTROYED))
            continue;
        // Cleared here so a destroyed element makes its debris and sound only once across steps.
        e->io->flags &= ~EF_DESTROYED;
        if (e->io->type == TY_G_BOMBA) {
            sound(TR_SND_BOMB);
            if (hooks().glowPulse != nullptr && e->actor != nullptr)
                hooks().glowPulse(e->actor, 400);
        } else if (e->io->type == TY_G_UVEG) {
            sound(TR_SND_GLASS_BREAK);
        }
        e->shadowReceivers[0] = nullptr;
        make_debris(e, time);
    }
    counter_sound(w.counters.bomba, TR_SND_IMPACT_HARD, TR_SND_IMPACT_SOFT);
    counter_sound(w.counters.fem, TR_SND_IMPACT_HARD, TR_SND_IMPACT_SOFT);
    counter_sound(w.counters.uveg, TR_SND_GLASS_HARD, TR_SND_GLASS_SOFT);
    counter_sound(w.counters.gumi, TR_SND_RUBBER_HARD, TR_SND_RUBBER_SOFT);
    if (w.counters.magnet != 0)
        sound(TR_SND_MAGNET);
}

// The verdict is true when the sunk count reaches the count needed. Elements then get their
// below-shadows found again once cleanup has restored the field.
int Sim_Stop(void)
{
    TrPalya *field = Palya_Current();
    // Counted while the world stands: freeing it gives the balls their flags from before the run.
    const int solved = field != nullptr && Palya_CountSunk() >= Palya_BallsNeeded();
    Phys_Free(g_world);
    cleanup();
    if (field != nullptr && hooks().shadowFindBelow != nullptr)
        for (int32_t i = 0; i < field->count; i++)
            hooks().shadowFindBelow(field->elements[i]);
    return solved;
}

// Refuses the run when any direction is unset, blinking the markers and drawing a frame each time.
// With no balls, it shows message 3 in the editor when the field has no start, and message 2
// otherwise. Returns 1 only when a run is set up.
int TrRunStart(void)
{
    const TrPlayMode &mode = *TrPlayModeGet();
    if (!Palya_AllDirectionsSet()) {
        status(TrMessage(38), 0);
        for (int32_t s = 0; s < 4; s++) {
            Palya_MarkerBlink(s);
            if (hooks().drawFrame != nullptr)
                hooks().drawFrame();
        }
        Palya_MarkerBlink(4);
        return 0;
    }
    if (!Sim_Start())
        return 0;
    if (!Palya_HasBalls()) {
        // Nothing could roll: the world just built goes again.
        status(TrMessage(!mode.game && !Palya_HasStart() ? 3 : 2), 0);
        Phys_Free(g_world);
        return 0;
    }
    // The pointed-to fastSwitch, when there is one, overrides mode.fast.
    g_sim.fast = (mode.fastSwitch != nullptr ? *mode.fastSwitch : mode.fast) != 0;
    sound(TR_SND_RUN_START);
    g_sim.paused = 0;
    g_sim.runOver = 0;
    g_sim.testPassed = 0;
    markers_out(true);
    if (hooks().toolbarRun != nullptr)
        hooks().toolbarRun(1);
    // Set last, after the set-up work, so the game clock starts at 0 at this moment.
    g_sim.clockStart = now();
    g_sim.lastClock = 0;
    g_sim.runActive = 1;
    if (hooks().tallyStart != nullptr)
        hooks().tallyStart(Palya_BallsNeeded());
    return 1;
}

// When no run is active, it starts one. Otherwise it toggles the pause. On pausing, the simulation
// catches up to the frozen clock, and an end reported there posts the stop key.
void TrRunKeyStart(void)
{
    if (!g_sim.runActive) {
        // Refused, the toggle must not stay on: the next press would only stop.
        if (!TrRunStart() && hooks().startRefused != nullptr)
            hooks().startRefused();
        return;
    }
    TrSetPaused(!g_sim.paused);
    const bool debug = TrPlayModeGet()->debug != 0;
    if (!g_sim.paused) {
        if (debug)
            status("Running", 0);
        return;
    }
    if (Sim_Advance(TrGameClock()))
        post(TR_KEY_STOP);
    if (debug)
        status("Stopped", 0);
}

// Pauses and stops the world before restoring markers and placing elements. A solved run then
// gives its verdict by mode: a test run sets testPassed, a game calls the victory hook, and the
// editor marks the field LF_PLAYABLE and shows message 48 for 30000 ms.
void TrRunKeyStop(void)
{
    if (!g_sim.runActive)
        return;
    const TrPlayMode &mode = *TrPlayModeGet();
    TrSetPaused(1);
    const int solved = Sim_Stop();
    // No ball of this run may roll on over the strip of the next.
    if (hooks().tallyStop != nullptr)
        hooks().tallyStop();
    g_sim.runActive = 0;
    g_sim.runOver = 0;
    markers_out(false);
    Palya_PlaceAll();
    if (hooks().toolbarRun != nullptr)
        hooks().toolbarRun(0);
    if (!solved)
        return;
    if (mode.testRun) {
        status(TrMessage(47), 0);
        g_sim.testPassed = 1;
    } else if (mode.game) {
        if (hooks().victory != nullptr)
            hooks().victory();
    } else {
        if (TrPalya *f = Palya_Current())
            f->levelFlags |= LF_PLAYABLE;
        status(TrMessage(48), 30000);
    }
}

// A nonzero runOver makes the next TrRunFrame post the stop key. Message 50 covers a single needed
// ball, and message 49 is formatted with the count otherwise.
void TrRunFailed(void)
{
    if (hooks().startButton != nullptr)
        hooks().startButton(0, 500);
    g_sim.runOver = 20;
    g_sim.runOverDeadline = now();
    const int32_t needed = Palya_BallsNeeded();
    char text[128];
    if (needed == 1)
        snprintf(text, sizeof text, "%s", TrMessage(50));
    else
        snprintf(text, sizeof text, TrMessage(49), int(needed));
    status(text, 500);
}

// A pending runOver is cleared and turned into a stop key, and nothing else happens that frame. An
// end reported by the physics stops the editor and test runs by key. In a game it calls
// TrRunFailed when too few balls sank, and stops directly otherwise.
void TrRunFrame(void)
{
    const TrPlayMode &mode = *TrPlayModeGet();
    if (g_sim.runOver != 0) {
        g_sim.runOver = 0;
        post(TR_KEY_STOP);
        return;
    }
    if (!g_sim.runActive || g_sim.paused)
        return;
    TrPalya *field = Palya_Current();
    if (Sim_Advance(TrGameClock())) {
        // A test run is played as a game: a failure there is told and locks the start as in the game.
        if (!mode.game)
            post(TR_KEY_STOP);
        else if (Palya_CountSunk() < Palya_BallsNeeded())
            TrRunFailed();
        else if (mode.testRun)
            post(TR_KEY_STOP);
        else
            TrRunKeyStop();
        return;
    }
    if (field == nullptr)
        return;
    // Enough balls have sunk: with 3 needed and 3 sunk, 3 - 3 = 0 < 1. The editor and test runs
    // only mark the field playable and keep running, while a game stops at once.
    if (Palya_BallsNeeded() - Palya_CountSunk() < 1) {
        if (!mode.game || mode.testRun)
            field->levelFlags |= LF_PLAYABLE;
        else
            TrRunKeyStop();
    }
}

// Starts from the current host table and replaces only modelUpdate, with a capture-free lambda so
// it converts to a plain function pointer. It then installs the table and sets the log path.
void TrSimInstallPhysics(const char *logPath)
{
    PhHost host = Phys_Host();
    host.modelUpdate = [](br_model *model, uint16_t flags) { BrModelUpdate(model, flags); };
    // The trace marks' routine stays as the set-up installed it.
    Phys_SetHost(&host);
    Phys_SetLogPath(logPath);
}

}  // extern "C"
