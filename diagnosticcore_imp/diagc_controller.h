// Hooks of the controller section, in its buffer order.
//
// The driver (diagc_controller.cpp) makes each buffer current, opens it under
// its label and size, hands its bytes (a view of their real length) to the
// hook below and closes it. A hook still null is not built yet: its buffer is
// reported empty (a group hook reports nothing). To build one, replace its
// line by the function's declaration, e.g.
//
//   void controller_parameters(PDIAG_REPORT report, Bytes buffer);
//
// and define it in the file of its area (diagc_controller_<area>.cpp), usually
// as emit_fields(report, kFields, buffer) over a field table (diagc_fields.h).
// Feature pages are the rows of kFeaturePages, in their report order, each
// reported in the common page form (emit_feature_page).
#pragma once

#include "diagc_fields.h"

namespace kv::diag {

// The fields of a buffer the driver opened.
using Contents = void (*)(PDIAG_REPORT report, Bytes buffer);
// Buffers a generator requests and opens itself.
using Group = void (*)(PDIAG_REPORT report);
// The controller's messages, inside the messages block.
using Messages = void (*)(PDIAG_REPORT report, const _DC_device_descriptor* controller);
using Spdm = void (*)(PDIAG_REPORT report, uint32_t support);

// The feature pages in report order (diagc_controller_feature_pages.cpp).
extern const std::span<const FeaturePage> kFeaturePages;

constexpr Messages controller_messages = nullptr;

void identify_controller(PDIAG_REPORT report, Bytes buffer);
constexpr Contents online_firmware_activation_status = nullptr;
constexpr Contents online_firmware_activation_response = nullptr;
constexpr Contents controller_parameters = nullptr;
constexpr Contents backup_power_source_status = nullptr;
constexpr Contents cache_config_status = nullptr;
constexpr Contents subsystem_parameters = nullptr;
constexpr Contents mnp_status = nullptr;
constexpr Contents sense_expansion_ability = nullptr;
constexpr Contents get_power_mode = nullptr;
constexpr Contents surface_status_fields = nullptr;
// The three discovery configuration buffers share one generator.
constexpr Contents connector_discovery_configuration = nullptr;
constexpr Contents erase_state = nullptr;
constexpr Contents lu_cache_ram_info = nullptr;
constexpr Group encryption_buffers = nullptr;
// Gets no bytes: it requests the identification LED record itself.
constexpr Contents maintenance_operation = nullptr;
constexpr Contents sense_sensors = nullptr;
// MANUFACTURING_DATA, or DEFAULT_MANUFACTURING_DATA (66 bytes) without an OEM.
constexpr Contents manufacturing_data = nullptr;
constexpr Contents oob_message_interface = nullptr;
constexpr Group managed_sed_buffers = nullptr;
constexpr Contents managed_nvme_drive_info_list = nullptr;
// The SPDM buffers the support bits select; the bits are read before the
// section opens.
constexpr Spdm spdm_buffers = nullptr;

}  // namespace kv::diag
