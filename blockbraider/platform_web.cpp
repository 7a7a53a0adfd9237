// SPDX-FileCopyrightText: 2026 The blockbraider authors
// SPDX-License-Identifier: MIT

// In the browser the tool runs on a file in memory, one file at a time, in a worker of the page
// alone: no other process can reach the file, no signal can come, and the page, not the tool,
// puts the result on the disk, after the run has ended. So there is no lock to take, nothing
// to hold and nothing to sync.
#include "platform.hpp"

namespace blockbraider {

lock_result lock_file(std::FILE*) { return lock_result::taken; }

held_signals hold_signals() { return {}; }

void release_signals(const held_signals&) {}

bool signal_waiting() { return false; }

bool sync_file(std::FILE*) { return true; }

}  // namespace blockbraider
