// Pieces of the simulated controller shared between its sources.
#pragma once

#include "sim.h"

namespace sim {

// The device model's answer to a complete command (LUN routing, handler, built-ins).
Reply builtin_answer(Controller& ctrl, const Command& c);

// A drive's or SEP's own answer to INQUIRY, TEST UNIT READY, START STOP UNIT,
// WRITE BUFFER and DOWNLOAD MICROCODE; nullopt for other commands.
std::optional<Reply> device_answer(Controller& ctrl, Device& device, const Command& c);

}  // namespace sim
