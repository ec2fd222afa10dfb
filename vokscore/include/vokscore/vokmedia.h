/* CD music of the interface screens and the games, through the playback library. */
#ifndef VOKSCORE_VOKMEDIA_H
#define VOKSCORE_VOKMEDIA_H

#include "vokplat/export.h"

/* Opens the CD for the process; a call while it is open only counts, and each needs its VokKillCD. */
VOK_EXPORT void VokInitCD(void);
/* Plays track n (disc track n + 1) unless it is the current one: the track now current, 0 when the
 * CD is not open or music is off (which also stops the current track). The music level of the
 * general settings sets the volume. */
VOK_EXPORT int VokPlayCDtrack(int track);
VOK_EXPORT int VokReplayCDtrack(int track);
VOK_EXPORT void VokPauseCD(void);
VOK_EXPORT void VokContinueCD(void);
VOK_EXPORT void VokStopCD(void);
/* Stops and closes the CD at the last call matching a VokInitCD; the line's volume goes back. */
VOK_EXPORT void VokKillCD(void);

#endif
