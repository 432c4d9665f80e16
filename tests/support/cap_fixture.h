// Capability and connector fixtures: the identify flag words and gates, the
// port records of SUBSYSTEM_PARAMETERS, the connector modes of
// CONTROLLER_PARAMETERS, the discovery configurations and the drives' identify
// replies, laid out from their documented offsets.
#pragma once

#include <cstdint>
#include <string>

#include "config_fixture.h"
#include "fixture.h"
#include "kv_test.h"
#include "sim.h"

namespace captest {

namespace fx = sim::fixture;

namespace id = sim::fixture::identify;
namespace ss = sim::fixture::subsystem_parameters;
namespace cp = sim::fixture::controller_parameters;
namespace pdr = sim::config::pd;
using sim::fixture::Port;
using sim::fixture::put_counts;
using sim::fixture::put_port;

// Where the fixture puts the extended drive-present map in IDENTIFY_CONTROLLER.
constexpr size_t kDrivePresentMapAt = 960;

// A discovery configuration buffer: count, entry size, 16 entries of 6 bytes.
inline sim::Bytes discovery_buffer(uint8_t count,
                                   std::initializer_list<std::tuple<uint8_t, uint8_t, uint8_t>> entries) {
    namespace dc = sim::fixture::discovery_configuration;
    sim::Buffer b(dc::kSize);
    b.put_u8(dc::kConnectorCount, count).put_u8(dc::kConnectorStructSize, dc::kEntrySize);
    for (const auto& [number, protocol, width] : entries) {
        const size_t at = dc::kEntries + dc::kEntrySize * number;
        b.put_u8(at + dc::kDiscoveryProtocol, protocol).put_u8(at + dc::kLinkWidth, width);
    }
    return b.bytes;
}

// A controller data area over the default simulated controller, re-made per case.
class CapTest : public kvtest::CdaTest {
protected:
    // Drops the current area and the controller's buffers back to defaults,
    // without the default's drives and enclosure, with one blank internal connector in RAID mode and nothing pending in
    // place of the default connectors: the tests lay out the ports they need
    // over it, and a drive without a port name is on it.
    void fresh() {
        restart();
        sim::config::without_server_devices(ctrl());
        put_counts(fx().subsystem_parameters(), 1, 0);
        put_port(fx().subsystem_parameters(), false, 0, Port{});
    }
    sim::Buffer& identify() { return fx().identify(); }
    // A controller without feature pages, gates 268 and 286 open.
    void without_pages() {
        fx().feature_pages_supported(false);
        identify().put_u32(id::kYetMoreControllerFlags,
                           identify().u32(id::kYetMoreControllerFlags) | id::kFixedFieldsLengthBit);
    }
    void pages(const fx::FeaturePages& p) { fx().feature_pages(p); }
    // A drive's identify reply: a 512-byte-block disk of the given type in
    // box 1 with no connector on any path; the controller lists 16 drive numbers.
    sim::Buffer& drive(uint16_t pd, uint8_t type) {
        identify().put_u16(id::kMaximumPhysicalDevicesSupported, 16);
        sim::config::pd_identify(ctrl(), pd) = sim::Buffer(pdr::kSize);
        return sim::config::pd_identify(ctrl(), pd)
            .put_u8(pdr::kDeviceType, type)
            .put_u16(pdr::kBlockSize, 512)
            .put_u8(pdr::kPhysicalBox, 1)
            .put_u32(pdr::kConnectorInfo, 0xFFFFFFFF);
    }
    // The drive is listed in the controller's drive-present map.
    void present(uint16_t pd) {
        identify().put_u16(id::kOffsetToExtendedDrivePresentMap, kDrivePresentMapAt);
        const size_t at = kDrivePresentMapAt + pd / 8;
        identify().put_u8(at, static_cast<uint8_t>(identify().u8(at) | (1u << (pd % 8))));
    }
    // The drive's identify command fails.
    void unreadable(uint16_t pd) {
        ctrl().set_bmic_error(fx::cmd::kIdentifyPhysicalDrive, static_cast<uint32_t>(pd & 0xFF) << 24,
                              static_cast<uint16_t>(pd & 0xFF00), sim::Reply::illegal_request());
    }
    void set_bits32(size_t off, uint32_t bits) { identify().put_u32(off, identify().u32(off) | bits); }
};

}  // namespace captest
