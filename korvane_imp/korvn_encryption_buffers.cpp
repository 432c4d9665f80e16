// Encryption, managed self-encrypting-drive and SPDM buffers: the pages cached
// in the controller data area and the reads that fill a caller's buffer.
#include <cstring>

#include "korvn_cda.h"
#include "kv_base.h"

namespace {

// Feeds cda_load its support flag for the encryption pages and is half of the gate in
// OV_RequestCBEKMSStatus.
bool encryption(PCDA cda) { return OV_ControllerSupportsEncryption(cda) != 0; }
// Bit 0 of the SED answer is managed-SED support itself; the answer's bit 4
// (adapter password) is set whenever the page is present.
bool managed_sed(PCDA cda) { return (OV_ControllerSupportsSEDEncryption(cda) & 0x1) != 0; }

// Reports success from the valid bit itself, so one answer covers a page cached earlier, a page
// just read, and a helper that returns nothing. An unusable CDA gives 0.
uint32_t bit_of(PCDA cda, uint32_t bit) { return kv::cda_ok(cda) && kv::cda_valid(cda, kCDAWordBuffers, bit) ? 1 : 0; }

// Managed-SED pages are read with the extended command block.
uint32_t read_sed(PCDA cda, uint32_t page, uint16_t index, uint16_t word10, void* buffer, uint32_t size) {
    // The check sits here because OV_RequestManagedSEDBuffer and
    // OV_RequestManagedSEDAdapterPasswordStatus make none of their own before the controller is
    // taken from the CDA.
    if (!kv::cda_ok(cda)) return 0;
    return _OV_BMICHelperReadBufferEx(kv::controller_of(cda), BMIC_MANAGED_SED, page, index, 0, word10, buffer, size);
}

// SED mode of the identify mode-status dword: 1 not enabled, 2 local, 3 remote.
uint32_t managed_sed_mode(PCDA cda) {
    // The mode dword lives in the identify buffer, so that has to be loaded first. A failed load
    // gives 0, which is not the remote mode, so the master key identifier is then read from the
    // text page.
    if (!OV_RequestIdentifyControllerBuffer(cda)) return 0;
    const uint32_t status = cda->identify_controller_buffer.dwManagedSEDModeStatus;
    // The enable bit outranks the location bits: with it clear, a local or remote bit is ignored.
    if (!(status & kSEDManagementEnabled)) return kSEDModeDisabled;
    // Local is tested first, so a status with both location bits set counts as local.
    if (status & kSEDManagementLocal) return kSEDModeLocal;
    if (status & kSEDManagementRemote) return kSEDModeRemote;
    return kSEDModeOther;
}

// One cached encryption page.
struct EncryptionPage {
    uint32_t page;
    // Byte offset of the page's member from the start of the data area, not a pointer, which lets
    // the descriptors be compile-time constants shared by all controllers.
    size_t slot;
    uint32_t size;
    // Valid bit handed to cda_load together with the slot; each page needs its own.
    uint32_t bit;
};
// Offset and size come from the same member name, so a descriptor cannot pair one buffer's place
// with another's size.
#define KV_PAGE(page, member, bit) \
    EncryptionPage { page, offsetof(CONTROLLER_DATA_AREA, member), sizeof(CONTROLLER_DATA_AREA::member), bit }
constexpr EncryptionPage kPasswordRecovery =
    KV_PAGE(kEncryptionPagePasswordRecovery, encryption_password_recovery_buffer, kValidEncryptionPasswordRecovery);
constexpr EncryptionPage kBootPasswordStatus = KV_PAGE(
    kEncryptionPageBootPasswordStatus, encryption_boot_password_status_buffer, kValidEncryptionBootPasswordStatus);
constexpr EncryptionPage kKeyManagerStatus =
    KV_PAGE(kEncryptionPageKeyManagerStatus, encryption_key_manager_status_buffer, kValidEncryptionKeyManagerStatus);
constexpr EncryptionPage kRoleAttributes =
    KV_PAGE(kEncryptionPageRoleAttributes, encryption_role_attributes_buffer, kValidEncryptionRoleAttributes);
constexpr EncryptionPage kServerName =
    KV_PAGE(kEncryptionPageServerName, encryption_server_name_buffer, kValidEncryptionServerName);
constexpr EncryptionPage kIKekStatus =
    KV_PAGE(kEncryptionPageIKekStatus, encryption_ikek_status_buffer, kValidEncryptionIKekStatus);
constexpr EncryptionPage kKekCacheAttributes = KV_PAGE(
    kEncryptionPageKekCacheAttributes, encryption_kek_cache_attributes_buffer, kValidEncryptionKekCacheAttributes);
constexpr EncryptionPage kBootStatus =
    KV_PAGE(kEncryptionPageBootStatus, encryption_boot_status_buffer, kValidEncryptionBootStatus);
constexpr EncryptionPage kFeatures =
    KV_PAGE(kEncryptionPageFeatures, encryption_features_buffer, kValidEncryptionFeatures);
#undef KV_PAGE

// Turns the descriptor's offset into an address. The cast to a byte pointer matters: adding the
// offset to a PCDA would step by whole data areas.
uint32_t load(PCDA cda, const EncryptionPage& p) {
    return OV_RequestEncryptionBuffer(cda, p.page, reinterpret_cast<uint8_t*>(cda) + p.slot, p.size, p.bit);
}

// The identifier of the extended page: a length, then that many bytes.
bool master_key_identifier_extended(PCDA cda) {
    MANAGED_SED_MASTER_KEY_IDENTIFIER_EXTENDED reply{};
    if (!read_sed(cda, kSEDPageMasterKeyIdentifierExtended, 0, 0, &reply, sizeof reply)) return false;
    const uint32_t size = reply.dwMasterKeyIdentifierSize;
    // An answered read with a zero length still counts as a failure, and it leaves the cached
    // identifier as it was.
    if (size == 0) {
        SC_DebugLog(1, 0, "MANAGED_SED_MASTER_KEY_IDENTIFIER_EXTENDED.dwMasterKeyIdentifierSize is 0\n");
        return false;
    }
    CDA_MASTER_KEY_IDENTIFIER& id = cda->master_key_identifier;
    // Cleared first so that a shorter identifier leaves no tail of an earlier one behind it.
    std::memset(&id, 0, sizeof id);
    // Cuts the reported size to the cache field. The stored length is the kept count, so readers
    // of the cache stay within the field.
    const uint32_t kept = kv::min_of<uint32_t>(size, sizeof id.identifier);
    std::memcpy(id.identifier, reply.pbMasterKeyIdentifier, kept);
    id.length = static_cast<uint16_t>(kept);
    id.reserved = 0;
    // A cut identifier is still accepted: it is logged and the function goes on to report success.
    if (size > sizeof id.identifier)
        SC_DebugLog(2, 0, "Master key identifier size larger than identifier buffer, dwMasterKeyIdentifierSize=%u",
                    size);
    return true;
}

// The identifier of page 4: text of at most 32 characters, not always terminated.
bool master_key_identifier_text(PCDA cda) {
    MANAGED_SED_MASTER_KEY_IDENTIFIER reply{};
    if (!read_sed(cda, kSEDPageMasterKeyIdentifier, 0, 0, &reply, sizeof reply)) return false;
    CDA_MASTER_KEY_IDENTIFIER& id = cda->master_key_identifier;
    std::memset(&id, 0, sizeof id);
    constexpr uint16_t kText = sizeof reply.sMasterKeyIdentifier;
    // All 32 bytes are copied, while the length stops at the first zero. A full field without a
    // terminator gets length 32.
    std::memcpy(id.identifier, reply.sMasterKeyIdentifier, kText);
    uint16_t length = 0;
    while (length < kText && reply.sMasterKeyIdentifier[length] != 0) ++length;
    id.length = length;
    id.reserved = 0;
    return true;
}

// An uncached read into the caller's buffer, cleared first.
uint32_t read_spdm(PCDA cda, bool supported, uint32_t address, void* buffer, uint32_t size) {
    // A refusal leaves the caller's buffer untouched; it is cleared only once the read is really
    // going to be tried.
    if (!kv::cda_ok(cda) || !buffer || !supported) return 0;
    std::memset(buffer, 0, size);
    return _OV_BMICHelperReadBuffer(kv::controller_of(cda), BMIC_SPDM, address, 0, buffer, size) ? 1 : 0;
}

// Picks one capability out of the support word. With support 0x07, bit 2 gives (7 >> 2) & 1 = 1
// and bit 5 gives 0, so chain info is read and the authority key identifier is refused.
uint32_t spdm_support(PCDA cda, uint32_t bit) { return (OV_GetControllerSPDMCertificateSupport(cda) >> bit) & 1; }

}  // namespace

extern "C" {

// Common path of the encryption pages. The lambda reads into the address and size that cda_load
// passes it, so the transfer is described here but started by cda_load.
KV_API uint32_t OV_RequestEncryptionBuffer(PCDA cda, uint32_t page, void* slot, uint32_t size, uint32_t bit) {
    if (!kv::cda_ok(cda)) return 0;
    return kv::cda_load(cda, bit, encryption(cda), slot, size, [&](void* to, uint32_t n) {
        return _OV_BMICHelperReadBuffer(kv::controller_of(cda), BMIC_ENCRYPTION, page, 0, to, n) != 0;
    });
}

KV_API uint32_t OV_RequestEncryptionPasswordRecoveryQuestion(PCDA cda) { return load(cda, kPasswordRecovery); }
KV_API uint32_t OV_RequestEncryptionBootPasswordStatus(PCDA cda) { return load(cda, kBootPasswordStatus); }
KV_API uint32_t OV_RequestEncryptionKeyManagerStatus(PCDA cda) { return load(cda, kKeyManagerStatus); }
KV_API uint32_t OV_RequestEncryptionRoleAttributes(PCDA cda) { return load(cda, kRoleAttributes); }
KV_API uint32_t OV_RequestEncryptionServerName(PCDA cda) { return load(cda, kServerName); }
KV_API uint32_t OV_RequestEncryptionIKekStatus(PCDA cda) { return load(cda, kIKekStatus); }
KV_API uint32_t OV_RequestEncryptionKekCacheAttributes(PCDA cda) { return load(cda, kKekCacheAttributes); }
KV_API uint32_t OV_RequestEncryptionBootStatus(PCDA cda) { return load(cda, kBootStatus); }
KV_API uint32_t OV_RequestEncryptionFeatures(PCDA cda) {
    // Tested ahead of the cache, so without feature breakout the answer is 0 whatever the valid
    // bit says.
    if (!OV_ControllerSupportsEncryptionFeatureBreakout(cda)) return 0;
    return load(cda, kFeatures);
}

KV_API uint32_t OV_RequestManagedSEDBuffer(PCDA cda, uint32_t page, void* slot, uint32_t size, uint32_t bit) {
    return kv::cda_load(cda, bit, managed_sed(cda), slot, size,
                        [&](void* to, uint32_t n) { return read_sed(cda, page, 0, 0, to, n) != 0; });
}

KV_API uint32_t OV_RequestManagedSEDStatus(PCDA cda) {
    // Has to come before the address of a CDA member is formed for the call below.
    if (!kv::cda_ok(cda)) return 0;
    return OV_RequestManagedSEDBuffer(cda, kSEDPageStatus, &cda->managed_sed_status_buffer,
                                      sizeof cda->managed_sed_status_buffer, kValidManagedSEDStatus);
}

KV_API void _OV_RequestManagedSEDMasterKeyIdentifierExtended(PCDA cda) {
    if (!kv::cda_ok(cda)) return;
    // The bit is set only after a good read, so a failed one is tried again on the next request.
    if (master_key_identifier_extended(cda)) kv::cda_set_valid(cda, kCDAWordBuffers, kValidMasterKeyIdentifier);
}

KV_API uint32_t OV_RequestManagedSEDMasterKeyIdentifier(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    // An identifier already marked valid is not read again; the valid bit then answers directly.
    if (managed_sed(cda) && !kv::cda_valid(cda, kCDAWordBuffers, kValidMasterKeyIdentifier)) {
        // The mode picks the page: remote uses the extended, length-prefixed one, any other mode
        // the text one. A failed remote read does not fall back to the text page.
        if (managed_sed_mode(cda) == kSEDModeRemote)
            _OV_RequestManagedSEDMasterKeyIdentifierExtended(cda);
        else if (master_key_identifier_text(cda))
            kv::cda_set_valid(cda, kCDAWordBuffers, kValidMasterKeyIdentifier);
    }
    return bit_of(cda, kValidMasterKeyIdentifier);
}

KV_API uint32_t OV_RequestManagedSEDAdapterPasswordStatus(PCDA cda, void* buffer, uint32_t size) {
    if (!buffer || !managed_sed(cda)) return 0;
    // Clears as many bytes as the caller states, so size must not exceed the real buffer. The
    // answer goes straight to the caller and is not cached.
    std::memset(buffer, 0, size);
    return read_sed(cda, kSEDPageAdapterPasswordStatus, 0, 0, buffer, size) ? 1 : 0;
}

KV_API uint32_t OV_RequestCBEKMSStatus(PCDA cda, void* buffer) {
    // Gated by controller encryption and UEFI KMS support, not by managed-SED support, although
    // the page travels with the managed-SED command.
    if (!buffer || !encryption(cda) || !OV_ControllerSupportsUEFIKMS(cda)) return 0;
    // There is no size parameter: the caller must provide room for a whole MANAGED_SED_KMS_STATUS.
    std::memset(buffer, 0, sizeof(MANAGED_SED_KMS_STATUS));
    return read_sed(cda, kSEDPageCBEKMSStatus, 0x100, 0x100, buffer, sizeof(MANAGED_SED_KMS_STATUS)) ? 1 : 0;
}

KV_API uint32_t OV_RequestSPDMControllerInfo(PCDA cda, void* buffer) {
    return read_spdm(cda, spdm_support(cda, 0), 0, buffer, sizeof(SPDM_CONTROLLER_INFO));
}

KV_API uint32_t OV_RequestSPDMSlotInfo(PCDA cda, uint8_t slot, void* buffer) {
    // The top byte selects the request and bits 16-23 carry the slot: slot 3 gives 0x1030000.
    // Widening the slot before the shift keeps the arithmetic unsigned.
    return read_spdm(cda, spdm_support(cda, 1), 0x1000000u | (uint32_t{slot} << 16), buffer, sizeof(SPDM_SLOT_INFO));
}

KV_API uint32_t OV_RequestSPDMCertificateChainInfo(PCDA cda, uint8_t slot, void* buffer) {
    // Same address layout with request byte 2: slot 3 gives 0x2030000.
    return read_spdm(cda, spdm_support(cda, 2), 0x2000000u | (uint32_t{slot} << 16), buffer,
                     sizeof(SPDM_CERTIFICATE_CHAIN_INFO));
}

KV_API uint32_t OV_RequestSPDMAuthorityKeyIdentifier(PCDA cda, void* buffer) {
    return read_spdm(cda, spdm_support(cda, 5), 0x3000000u, buffer, sizeof(SPDM_AUTHORITY_KEY_IDENTIFIER));
}

}  // extern "C"
