// SysCore internals shared between the common part and the platform port.
#pragma once

#include <cstdint>

#include "kv_base.h"
#include "syscore.h"

// Bytes the vendor MCTP header adds to the request handed to the MCTP library.
constexpr uint32_t SC_VENDOR_MCTP_OVERHEAD = 3;

extern "C" {
// Port hooks of the start-up calls; not exported.
void _InitializeSysCore(void);
void _UnInitializeSysCore(void);
}

namespace kv {
// One message: the controller's endpoints, the request, and the buffer its
// answer lands in, whose capacity `*response_length` gives on entry.
struct MctpMessage {
    uint8_t pcie_eid;
    uint8_t i2c_eid;
    uint32_t request_length;
    uint8_t* request;
    uint32_t* response_length;
    uint8_t* response;
};
// The body of _SC_SendMCTPMessage for the library's own sends, whose buffers
// are never null: called directly rather than through the exported symbol.
// The message comes by reference, so that a send that succeeds at once keeps
// nothing of it aside for the fall-back.
uint32_t send_mctp_message(const MctpMessage& m);
}  // namespace kv

// Holding the logical report for one workflow.
namespace kv {
// While a hold on a controller is alive, the controller's extended logical
// report is read at most once: every reader of it (the report itself and the
// logical descriptor lists) gets a copy of that one answer. The hold ends with
// its scope; nothing is kept across workflows.
class LogicalReportHold {
public:
    explicit LogicalReportHold(const SC_DEVICE_DESCRIPTOR* controller);
    ~LogicalReportHold();
    LogicalReportHold(const LogicalReportHold&) = delete;
    LogicalReportHold& operator=(const LogicalReportHold&) = delete;

private:
    bool owner_;
};
}  // namespace kv
