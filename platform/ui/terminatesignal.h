// A request to end the program from outside (SIGTERM, SIGINT, SIGHUP: a logout, a system
// shutdown, kill) ends it in order instead of at once. The signal only marks the request;
// the event loop takes it up once the work in hand is done, so a save that was running is
// committed before the program leaves, and every event loop then ends with code 0.
#pragma once

// Installs the handlers; call once, after the application object exists.
void EndOnTerminateSignals();
// Whether such a request has arrived (the program then does not go on to its main loop).
bool TerminateRequested();
