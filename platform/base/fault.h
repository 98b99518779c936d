// Injected faults, for the tests that prove an operation all or nothing: the
// engine can be told to fail its Nth statement, its Nth commit, or its Nth
// write to a file, counted from the moment the fault is armed. A test walks N
// from 1 until the operation completes without the fault being reached.
//
// Armed in the process by Arm(), or, for a child process, by the environment:
//   ORBEX_FAULT=statement:N | commit:N | write:N
// read once, at the first point counted (a fault armed so says on standard
// error when it fires: "orbex: injected fault at statement N"). One fault at a time; it fires once
// and is then disarmed, so that what runs after it (the rollback, the error
// dialog's own statements) runs as it would after a real failure.
//
// The points are counted where the engine reaches them: a statement as it is
// handed to the session (each run of a kept or prepared statement counts),
// a commit as the session is asked for it, a write as a file writer hands its
// bytes to the system. The counting place raises its own kind of error
// (Hit() only says whether this is the one).
#pragma once

namespace orbex::fault {

enum class Point { Statement, Commit, Write };

// Arms the fault: the `n`th point of kind `point` from now on fails (n >= 1).
// Replaces a fault armed before.
void Arm(Point point, long long n);
// No fault armed (also forgets one that fired).
void Disarm();
// True once the fault armed last has fired.
bool Fired();
// Points of the armed kind counted since it was armed.
long long Counted();

// Counts a point of kind `point`; true when it is the one that must fail
// (the fault is then spent).
bool Hit(Point point);

// The name of a point, as the environment setting writes it.
const char* Name(Point point);

} // namespace orbex::fault
