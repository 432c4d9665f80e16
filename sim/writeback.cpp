// Write-back pairs of the simulated controller.
#include "writeback.h"

#include "fixture.h"

namespace sim::writeback {

namespace {

struct Pair {
    uint8_t write;
    std::optional<uint32_t> address;  // nullopt: any
    uint8_t read;
    uint32_t read_address;
    bool same_index;  // the read keeps the write's drive index, else index 0
};

using namespace fixture::cmd;

const Pair kPairs[] = {
    {kSetControllerParameters, 0, kSenseControllerParameters, 0, false},
    {kSetCacheConfiguration, 0, kSenseCacheConfiguration, 0, false},
    {kConnectorDiscoveryConfiguration, 2, kConnectorDiscoveryConfiguration, 1, false},
    {kSetConfiguration, 0, kSenseConfiguration, 0, true},
    {kChangeConfiguration, 0, kSenseConfiguration, 0, true},
    {kJoinSplitMirror, 0, kSenseConfiguration, 0, true},
};

}  // namespace

void install(Controller& controller) {
    Handler previous = controller.handler;
    Controller* c = &controller;
    controller.handler = [c, previous](const Command& cmd) -> std::optional<Reply> {
        // A handler that answers first, or an error stored for the key, means
        // the write did not land.
        if (previous)
            if (auto r = previous(cmd)) return r;
        const BmicKey key{cmd.bmic_command(), cmd.bmic_address(), cmd.bmic_index()};
        if (cmd.is_bmic() && !cmd.bmic_read() && !cmd.lun_addressed() && !c->bmic_errors.count(key)) {
            for (const Pair& p : kPairs) {
                if (p.write != cmd.bmic_command()) continue;
                if (p.address && *p.address != cmd.bmic_address()) continue;
                // The LU cache writes share 0xC0 with drive index 1; only index 0 pairs.
                if (!p.same_index && cmd.bmic_index() != 0) continue;
                const uint16_t index = p.same_index ? cmd.bmic_index() : 0;
                c->bmic_buffer(p.read, p.read_address, index).put_bytes(0, cmd.write_data);
                break;
            }
        }
        return std::nullopt;
    };
}

}  // namespace sim::writeback
