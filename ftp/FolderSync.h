#pragma once
// "Synchronisieren" (F10, and the lists' menus): brings the folder the local
// list shows and the one the server list shows, with everything below them,
// to the same files. The user picks the direction, both trees are walked
// (the server's as a job on the browsing connection, so the window stays
// usable), a preview says what will happen, and only "Starten" moves files:
// through the transfer queue, with the planning the arrows use; deletes, when
// ticked, come after the transfers. One status line tells the end.

#include "state/AppState.h"

void SynchronizeFolders(AppState& state);
