// The pieces the commit is made of: the walk over the editable logical drives,
// the builders that turn an editable logical drive into LOGICAL_DRIVE_CONFIG
// fields, the deletes and the partition signature wipe, and the steps that
// write one kind of change each.
#pragma once

#include <cstdint>

#include "korvn_array.h"
#include "korvn_buffers.h"
#include "korvn_cda.h"
#include "korvn_config.h"
#include "korvn_words.h"

using namespace kv::commit_error;

namespace kv {

// Each editable logical drive, in number order, with `step(ld, drive)`.
template <class Step>
void for_each_ld(PCDA cda, Step step) {
    for (uint16_t ld = OV_EnumerateEditableLogicalDrives(cda, kWalkEnd); ld != kWalkEnd;
         ld = OV_EnumerateEditableLogicalDrives(cda, ld))
        if (editable_ld* l = editable_ld_at(cda, ld)) step(ld, *l);
}

}  // namespace kv

// Boot precedence of __OV_SetBootableVolume: the primary, the secondary or both.
constexpr uint32_t kBootPrimary = 1, kBootSecondary = 2, kBootBoth = 3;
constexpr uint32_t kBootVolumeIdSize = 16;

// ---- Builders: each changes only its own fields of a buffer just read for
// the same drive; the drive's editable record must exist.
void __OV_FillLogicalDriveRAIDSettings(PCDA cda, uint16_t ld, LOGICAL_DRIVE_CONFIG* buffer);
void __OV_ManageEditableLogicalDriveDataDrives(PCDA cda, uint16_t ld, LOGICAL_DRIVE_CONFIG* buffer);
void __OV_ManageEditableLogicalDriveSpareDrives(PCDA cda, uint16_t ld, LOGICAL_DRIVE_CONFIG* buffer);
void __OV_FillLogicalDriveGeometry(PCDA cda, uint16_t ld, LOGICAL_DRIVE_CONFIG* buffer);
void __OV_ApplyLogicalDriveAcceleratorBits(PCDA cda, uint16_t ld, LOGICAL_DRIVE_CONFIG* buffer);
void __OV_FillCreateLogicalDriveConfiguration(PCDA cda, uint16_t ld, LOGICAL_DRIVE_CONFIG* buffer);

// Local creation time and drive number; 0 without a local time.
uint32_t __OV_GenerateLogicalDriveSignature(uint16_t ld);
// Packed local time of a split-mirror backup; 0 without a local time.
uint32_t __OV_GenerateTimestamp(void);

// 1 deleted (and its boot entries cleared), 0 failed.
uint32_t __OV_DeleteLogicalDrive(PCDA cda, uint16_t ld);
// 1 when every configured drive was deleted.
uint32_t __OV_DeleteAllLogicalDrives(PCDA cda);
// Spoils the boot-record and GPT signatures of a drive about to go.
void __OV_InvalidateLogicalDrivePartitionSignatures(PCDA cda, uint16_t ld);

// ---- Steps: 0 on success (or nothing to write), else their error bits.
uint64_t __OV_CommitEditableControllerParameters(PCDA cda);
// 1 written or unchanged, 0 failed; `id` is 16 bytes.
uint32_t __OV_SetBootableVolume(PCDA cda, uint32_t precedence, const uint8_t* id);
uint64_t __OV_CommitEditableControllerCacheConfig(PCDA cda);
uint64_t __OV_CommitEditableSpareDriveChanges(PCDA cda, uint16_t ld);
uint64_t __OV_CommitEditableLogicalDriveAcceleratorChanges(PCDA cda, uint16_t ld);
// 1 created, 0 failed.
uint32_t __OV_CommitCreateLogicalDrive(PCDA cda, uint16_t ld);
uint64_t __OV_CommitCreatePlaintextLogicalDrives(PCDA cda);
uint64_t __OV_CommitCreateEncryptedLogicalDrives(PCDA cda);
uint64_t __OV_CommitPlaintextRekey(PCDA cda);
// 1 destroyed, 0 failed.
uint32_t __OV_DestroyLUCacheLogicalDrive(PCDA cda, uint16_t ld);
uint64_t __OV_CommitEditableTransformation(PCDA cda, uint16_t ld);
uint64_t __OV_CommitEnableSEDEncryptionOnExistingLogicalDrives(PCDA cda);
uint64_t __OV_CommitEncodeWithoutPreservingData(PCDA cda, const EDITABLE_CONFIGURATION& e);
uint64_t __OV_CommitEditableVolatileKeys(PCDA cda, const EDITABLE_CONFIGURATION& e);
uint64_t __OV_CommitEditableEncryptionDisable(PCDA cda);
uint64_t __OV_CommitEditableLogicalDriveLabel(PCDA cda, uint16_t ld, const editable_ld& l);
uint64_t __OV_CommitEditableControllerSurvivalMode(PCDA cda);
uint64_t __OV_CommitEditableControllerSurfaceScan(PCDA cda);
uint64_t __OV_CommitEditableControllerMNPDelay(PCDA cda);
uint64_t __OV_CommitEditableLUCacheLogicalDriveChanges(PCDA cda, uint16_t cache, const editable_ld& l);
uint64_t __OV_CommitEditableEncodeKeepingData(PCDA cda);
uint64_t __OV_CommitEditableRekey(PCDA cda);
// Every queued transformation, in the order the controller can follow.
uint64_t __OV_CommitEditableTransformations(PCDA cda);
