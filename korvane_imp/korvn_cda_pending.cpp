// STAND-INS for loaders, walks and the editable configuration that the
// controller data area's lifecycle calls but that are built with the records,
// array configuration, encryption and configuration code. They are not
// exported, send nothing and report "not loaded" (loaders), an empty walk
// (enumerators) or free the block (destroy). Each goes when the real one lands.
#include "korvn_cda.h"
#include "kv_base.h"

#define KV_PENDING_LOADER(name) \
    uint32_t name(PCDA) { return 0; }
#define KV_PENDING_DRIVE_LOADER(name) \
    uint32_t name(PCDA, uint16_t) { return 0; }

extern "C" {

KV_PENDING_LOADER(OV_RequestArrayConfigurationInformation)
KV_PENDING_LOADER(OV_RequestRemoteVolumeRecords)
KV_PENDING_LOADER(OV_RequestStorageEnclosureInfo)
KV_PENDING_LOADER(OV_RequestEncryptionPasswordRecoveryQuestion)
KV_PENDING_LOADER(OV_RequestEncryptionServerName)
KV_PENDING_LOADER(OV_RequestEncryptionBootPasswordStatus)
KV_PENDING_LOADER(OV_RequestEncryptionKeyManagerStatus)
KV_PENDING_LOADER(OV_RequestEncryptionRoleAttributes)
KV_PENDING_LOADER(OV_RequestEncryptionKekCacheAttributes)
KV_PENDING_LOADER(OV_RequestEncryptionBootStatus)
KV_PENDING_LOADER(OV_RequestEncryptionIKekStatus)
KV_PENDING_LOADER(OV_RequestEncryptionFeatures)
KV_PENDING_LOADER(OV_RequestManagedSEDStatus)
KV_PENDING_LOADER(OV_RequestManagedSEDMasterKeyIdentifier)
KV_PENDING_LOADER(OV_RequestPhysicalDriveDescriptors)
KV_PENDING_LOADER(OV_RequestLogicalDriveDescriptors)
KV_PENDING_DRIVE_LOADER(OV_RequestIdentifyPhysicalDriveBuffer)
KV_PENDING_DRIVE_LOADER(OV_RequestIdentifyLogicalDriveBuffer)
KV_PENDING_DRIVE_LOADER(OV_RequestSenseConfigurationBuffer)
KV_PENDING_DRIVE_LOADER(OV_RequestSenseLogicalDriveStatusBuffer)
KV_PENDING_DRIVE_LOADER(OV_RequestSenseOriginalConfigurationBuffer)
KV_PENDING_DRIVE_LOADER(OV_RequestLUCacheStatisticsBuffer)
KV_PENDING_DRIVE_LOADER(OV_RequestLUCacheSenseBuffer)

uint16_t OV_EnumerateControllerAllPhysicalDevices(PCDA, uint16_t) { return 0xFFFF; }
uint16_t OV_EnumerateControllerLogicalDrives(PCDA, uint16_t) { return 0xFFFF; }

void OV_DestroyEditableConfiguration(PCDA cda) {
    KV_FREE(cda->editable_configuration);
    cda->editable_configuration = nullptr;
}

}  // extern "C"
