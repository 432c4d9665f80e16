// Pieces of the simulated controller shared between its sources.
#pragma once

#include "sim.h"

namespace sim {

// The device model's answer to a complete command (LUN routing, handler, built-ins).
Reply builtin_answer(Controller& ctrl, const Command& c);

// Puts `answer` in front of the controller's handler for its own BMIC
// commands; an error stored for the command's key still answers instead (so
// tests can fail any command).
template <class Answer>
void chain(Controller& controller, Answer answer) {
    Handler previous = controller.handler;
    Controller* c = &controller;
    controller.handler = [c, previous, answer](const Command& cmd) -> std::optional<Reply> {
        if (previous)
            if (auto r = previous(cmd)) return r;
        if (!cmd.is_bmic() || cmd.lun_addressed()) return std::nullopt;
        if (c->bmic_errors.count({cmd.bmic_command(), cmd.bmic_address(), cmd.bmic_index()})) return std::nullopt;
        return answer(cmd);
    };
}

// A read answer cut to what the command asked for.
inline Reply read_answer(const Command& cmd, Bytes data) {
    if (cmd.bmic_transfer() && data.size() > cmd.bmic_transfer()) data.resize(cmd.bmic_transfer());
    return Reply::ok(std::move(data));
}

// A drive's or SEP's own answer to INQUIRY, TEST UNIT READY, START STOP UNIT,
// WRITE BUFFER and DOWNLOAD MICROCODE; nullopt for other commands.
std::optional<Reply> device_answer(Controller& ctrl, Device& device, const Command& c);

}  // namespace sim
