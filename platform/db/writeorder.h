// An action that writes what must come before anything else written through a database
// (a session's own record of itself, written once its first screen is up): it runs once,
// before the next transaction starts or the next row or statement is written outside
// one. Its own writes pass; an error it raises stops the write that called it.
#pragma once

#include <functional>

class TDatabase;

// Sets the action (an empty one drops the action set).
void SetBeforeNextWrite(TDatabase& Database, std::function<void()> Action);
bool HasBeforeNextWrite(const TDatabase& Database);
