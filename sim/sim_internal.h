// Pieces of the simulated controller shared between its sources.
#pragma once

#include "sim.h"

namespace sim {

// The device model's answer to a complete command (LUN routing, handler, built-ins).
Reply builtin_answer(Controller& ctrl, const Command& c);

}  // namespace sim
