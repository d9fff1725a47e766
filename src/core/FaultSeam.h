#pragma once

// A seam for tests of what a failure part way leaves behind: the file and database operations
// of the core ask it before they run, and the one it picks fails as if the system had refused it
// (file operations with EIO). Unarmed, each ask is one relaxed atomic load.
namespace orv::faults {

enum class Op { Open, Write, Close, Rename, Link, Remove, Statement };

// Counts the operations of the calling thread from now on and fails the nth (1-based); 0 disarms.
// Other threads' operations (the session heartbeat) are neither counted nor failed.
void failNth(int n);
// Whether the armed failure has fallen.
bool fired();

// Asked by each operation: true when it is to fail (errno is then EIO).
bool shouldFail(Op op);

} // namespace orv::faults
