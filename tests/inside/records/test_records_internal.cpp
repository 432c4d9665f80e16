// The values the record loaders derive, read through the area's own layout:
// sizes and flags of the drives, the LUN block of a multi-LUN drive, the phy
// map, the logical-drive flags and status maps, the enclosure's UBM entries,
// the LU cache association and the split-mirror sibling search.
#include <cstring>

#include "config_fixture.h"
#include "korvn_cda.h"
#include "korvn_records_internal.h"
#include "kv_test.h"

namespace {

// A copy of a packed field, which a reference must not bind to.
template <class T>
T val(T v) {
    return v;
}

namespace cfg = sim::config;
namespace w = sim::config::whole;

// The simulated controller gets its configuration before the area is initialized, and each test
// calls init() itself. A test can therefore still change a reply between SetUp() and init(). The
// load requests then fill the records, and pd() and ld() return references into the area's own
// lists, so the checks see the stored values and not copies.
class RecordValues : public kvtest::CdaTest {
protected:
    void SetUp() override {
        CdaTest::SetUp();
        cfg::lay_out_configuration(ctrl());
    }
    PhysicalDriveRecord& pd(uint16_t n) { return cda()->pd_record_list[n]; }
    LogicalDriveRecord& ld(uint16_t n) { return cda()->ld_record_list[n]; }
};

TEST_F(RecordValues, DriveSizesAndFlags) {
    ASSERT_EQ(init(), 1u);
    // The records are read only after their own identify request. ASSERT stops the test at the
    // first refusal, since the checks below would otherwise read a record that was not loaded.
    for (uint16_t n : {0, 1, 2, 3, 300, 380, 381}) ASSERT_EQ(OV_RequestIdentifyPhysicalDriveBuffer(cda(), n), 1u);
    EXPECT_EQ(pd(0).logical_block_size, 512u);
    // The reply holds an exponent for this size: 512 shifted left by 3 is 4096.
    EXPECT_EQ(pd(0).physical_block_size, 4096u);
    EXPECT_EQ(pd(0).total_blocks, 1000000u);
    // Usable blocks are the total less the reserved ones, so 100 blocks are reserved here.
    EXPECT_EQ(pd(0).usable_blocks, 999900u);
    EXPECT_TRUE(pd(0).flags & kPDRecordDiskDrive);
    EXPECT_EQ(pd(1).total_blocks, w::kBigDriveBlocks) << "2 TB support takes the 64-bit count";
    EXPECT_EQ(pd(3).usable_blocks, 0u) << "reserved blocks equal to the total leave nothing";
    // Drive 300 does not fit in one byte of drive number. Cut to eight bits it would become drive
    // 44, and the total, which carries the number 300, would not match.
    EXPECT_EQ(pd(300).total_blocks, 300300u);
    // The identify request returned 1 for these two drives as well, so only the derived fields
    // show that they hold no disk: no blocks, no disk flag and no LUN block.
    for (uint16_t n : {380, 381}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(pd(n).total_blocks, 0u);
        EXPECT_FALSE(pd(n).flags & kPDRecordDiskDrive);
        EXPECT_EQ(pd(n).extra_lun_info, nullptr);
    }
    ASSERT_NE(pd(0).phy_to_phy_map, nullptr);
    EXPECT_EQ(pd(0).phy_to_phy_map[0], 0x07);
    EXPECT_EQ(pd(0).phy_to_phy_map[1], 0x08);
}

TEST_F(RecordValues, WithoutTwoTerabyteSupportTheTotalStaysSaturated) {
    // The default pages replace the ones from the layout and do not announce the 2 TB support.
    // They have to be in place before init().
    fx().feature_pages(sim::fixture::default_feature_pages());
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(OV_RequestIdentifyPhysicalDriveBuffer(cda(), 1), 1u);
    // This is the largest 32-bit count. Drive 1 is the same drive that gives its 64-bit total in
    // the test above.
    EXPECT_EQ(pd(1).total_blocks, 0xFFFFFFFFu);
}

TEST_F(RecordValues, MultiLunDriveKeepsItsOtherLuns) {
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(OV_RequestIdentifyPhysicalDriveBuffer(cda(), w::kMultiLunDrive), 1u);
    const CDA_PHYSICAL_DRIVE_LUN_INFO* luns = pd(w::kMultiLunDrive).extra_lun_info;
    ASSERT_NE(luns, nullptr);
    for (uint32_t lun = 1; lun < w::kMultiLunCount; ++lun) {
        SCOPED_TRACE(lun);
        // LUN 0 is the drive record itself, so the block starts with LUN 1 and LUN n sits at index
        // n - 1. LUN 1, for example, is entry 0 with 600001 blocks, 10 of them reserved.
        const CDA_PHYSICAL_DRIVE_LUN_INFO& e = luns[lun - 1];
        EXPECT_EQ(val(e.valid), 1u);
        EXPECT_EQ(e.bWWID[0], 0xA0 + lun);
        EXPECT_EQ(val(e.total_blocks), 600000u + lun);
        EXPECT_EQ(val(e.dwReservedBlocks), 10u * lun);
        EXPECT_EQ(e.bDeviceUniqueID[0], 0xB0 + lun);
    }
}

TEST_F(RecordValues, FailedLunReadLeavesItsEntryZero) {
    // The key of the failing command carries the drive number in its top byte and the LUN in the
    // byte below. Drive 2 with LUN 1 gives 0x02010000, so the reads of the other LUNs still
    // succeed.
    ctrl().set_bmic_error(0x15, (uint32_t{w::kMultiLunDrive} << 24) | (1u << 16), 0, sim::Reply::illegal_request());
    ASSERT_EQ(init(), 1u);
    // One unreadable LUN does not fail the request for the drive.
    ASSERT_EQ(OV_RequestIdentifyPhysicalDriveBuffer(cda(), w::kMultiLunDrive), 1u);
    const CDA_PHYSICAL_DRIVE_LUN_INFO* luns = pd(w::kMultiLunDrive).extra_lun_info;
    ASSERT_NE(luns, nullptr);
    EXPECT_EQ(luns[0].valid, 0u);
    // LUN 2 comes after the failed read and is still loaded, so the loop over the LUNs goes on
    // after an error.
    EXPECT_EQ(luns[1].valid, 1u);
    EXPECT_TRUE(kvtest::logged("Failed to read physical drive 2 info for LUN 1"));
}

// The replies carry an exponent or a PHY count that is out of range or zero. The request has to
// succeed in each case, with a block size that fits its field and a PHY map that covers the stored
// count.
TEST_F(RecordValues, HostileDriveCountsStayInsideTheirBlocks) {
    struct Case {
        const char* name;
        size_t offset;
        uint16_t value;
        // Selects the width of the write: one byte for the exponent, two for the PHY count. A
        // two-byte write of the exponent would also change the byte after it.
        bool u8;
        uint16_t physical_block_size;
        bool phy_map;
    };
    // An exponent too large for the 16-bit size gives 0: 512 shifted left by 15 is 16,777,216. The
    // PHY count cases leave the exponent alone and keep 512. A count of 0 gets no map at all.
    const Case kCases[] = {
        {"exponent 15", cfg::pd::kLogicalBlocksPerPhysicalBlock, 15, true, 0, true},
        {"exponent 16", cfg::pd::kLogicalBlocksPerPhysicalBlock, 16, true, 0, true},
        {"exponent 200", cfg::pd::kLogicalBlocksPerPhysicalBlock, 200, true, 0, true},
        {"phy count 300", cfg::pd::kPHYCount, 300, false, 512, true},
        {"phy count 0", cfg::pd::kPHYCount, 0, false, 512, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The layout is repeated after the restart, so the field changed by one case does not
        // carry over into the next.
        restart();
        cfg::lay_out_configuration(ctrl());
        if (c.u8)
            cfg::pd_identify(ctrl(), 3).put_u8(c.offset, static_cast<uint8_t>(c.value));
        else
            cfg::pd_identify(ctrl(), 3).put_u16(c.offset, c.value);
        ASSERT_EQ(init(), 1u);
        ASSERT_EQ(OV_RequestIdentifyPhysicalDriveBuffer(cda(), 3), 1u);
        EXPECT_EQ(pd(3).physical_block_size, c.physical_block_size);
        EXPECT_EQ(pd(3).phy_to_phy_map != nullptr, c.phy_map);
        if (pd(3).phy_to_phy_map) {
            const uint16_t count = pd(3).identify_physical_drive_buffer.wPHYCount;
            // Reads the map over the count kept in the record, so count and allocation have to
            // agree. The volatile access keeps the compiler from dropping reads whose result is
            // unused, which lets a memory checker see one past the block.
            for (uint32_t i = 0; i < count; ++i) (void)*static_cast<volatile uint8_t*>(&pd(3).phy_to_phy_map[i]);
        }
    }
}

TEST_F(RecordValues, LogicalDriveConfigurationDerivedValues) {
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(OV_RequestSenseConfigurationBuffer(cda(), 0), 1u);
    ASSERT_EQ(OV_RequestSenseConfigurationBuffer(cda(), 1), 1u);
    EXPECT_TRUE(ld(0).flags & kLDRecordConfigured);
    EXPECT_FALSE(ld(0).flags & kLDRecordNewerConfiguration);
    EXPECT_EQ(ld(0).blocks_on_volume, w::kLD0Blocks);
    EXPECT_EQ(ld(0).blocks_per_drive, 0xC0000000u);
    // The offset is 2 to the power 32, so a loader that kept only 32 bits would show 0.
    EXPECT_EQ(ld(0).data_offset, 0x100000000u);
    EXPECT_EQ(ld(1).block_size, 4096u);
    EXPECT_EQ(ld(1).blocks_on_volume, 1000000u);
    EXPECT_TRUE(ld(1).flags & kLDRecordNewerConfiguration) << "version 21";
    // A drive without assigned drives is not configured.
    ASSERT_EQ(OV_RequestSenseConfigurationBuffer(cda(), 5), 1u);
    EXPECT_FALSE(ld(5).flags & kLDRecordConfigured);
}

TEST_F(RecordValues, StatusSummaryMaps) {
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(OV_RequestSenseLogicalDriveStatusBuffer(cda(), 0), 1u);
    const CDA_LOGICAL_DRIVE_STATUS_SUMMARY& s = ld(0).status_summary;
    EXPECT_EQ(val(s.bUnitStatus), 3u);
    EXPECT_EQ(val(s.wMissingDriveCount), 1u);
    EXPECT_EQ(val(s.dwBlocksLeftToRecover), 4242u);
    EXPECT_EQ(val(s.wOffsetToExtendedDriveFailureMap), 53u);
    EXPECT_EQ(val(s.wOffsetToDriveRebuildPercentage), 197u);
    EXPECT_EQ(val(s.bAdditionalEncryptionFlags), 3u);
    EXPECT_EQ(val(s.bManagedSEDVolumeFlags), 1u);
    // One bit per drive: 300 / 8 is byte 37 and 300 % 8 is bit 4, so the byte is 0x10. The exact
    // comparison also requires the seven neighbouring drives to be clear.
    EXPECT_EQ(s.pbExtendedDriveFailureMap[300 / 8], 1u << (300 % 8));
    EXPECT_EQ(s.pbDriveRebuildPercentage[300], 55u);
}

TEST_F(RecordValues, StatusSummaryOfA128DriveController) {
    // With 128 drives the map has 128 / 8 = 16 bytes, index 0 to 15, and the percentages run from
    // index 0 to 127. The bytes set just past each end must not reach the record, whose arrays
    // have room for more drives.
    sim::fixture::ControllerFixture(ctrl())
        .logical_drive_status(0)
        .put_u16(cfg::lds::kMaximumPhysicalDevicesSupported, 128)
        .put_u8(2000 + 16, 0xFF)  // beyond the 16-byte map
        .put_u8(2144 + 127, 99)
        .put_u8(2144 + 128, 98);  // beyond the 128 percentages
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(OV_RequestSenseLogicalDriveStatusBuffer(cda(), 0), 1u);
    const CDA_LOGICAL_DRIVE_STATUS_SUMMARY& s = ld(0).status_summary;
    EXPECT_EQ(s.pbExtendedDriveFailureMap[16], 0u);
    EXPECT_EQ(s.pbDriveRebuildPercentage[127], 99u);
    EXPECT_EQ(s.pbDriveRebuildPercentage[128], 0u);
}

TEST_F(RecordValues, EnclosureUbmEntries) {
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(OV_RequestStorageEnclosureInfo(cda()), 1u);
    const StorageEnclosureRecord& r = cda()->se_record_list[0];
    EXPECT_TRUE(r.flags & kSERecordValid);
    ASSERT_NE(r.ubm_info, nullptr);
    // The loop below follows one pointer per entry, so a wrong count has to stop the test here.
    ASSERT_EQ(r.ubm_info->entry_count, w::kUBMEntries);
    for (uint32_t i = 0; i < w::kUBMEntries; ++i) {
        SCOPED_TRACE(i);
        const CDA_STORAGE_ENCLOSURE_UBM_ENTRY& e = *r.ubm_info->entries[i];
        EXPECT_EQ(val(e.sep_device_number), w::kUBMSep);
        EXPECT_EQ(val(e.image_version_major), 1 + i);
        EXPECT_EQ(val(e.image_version_minor), 10 + i);
        EXPECT_EQ(val(e.wPCIVendorID), 0x1234u);
        EXPECT_EQ(val(e.manager_device_code), 0xDEAD0000u + i);
        // The strings are built with a fixed length, 6 and 13 characters, which fits as long as
        // the entry number has one digit.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.part_number), 6), "PART-" + std::to_string(i));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.product_string), 13), "UBM PRODUCT " + std::to_string(i));
        EXPECT_EQ(val(e.entry_byte_3), 0x33u);
        EXPECT_EQ(val(e.flash_status), 0x70 + i);
    }
    EXPECT_FALSE(cda()->se_record_list[1].flags & kSERecordValid);
}

TEST_F(RecordValues, EnclosureWithoutUbmSupportOrWithASep7KeepsNoBlock) {
    // With this SEP type the request still succeeds, but the enclosure gets no UBM block and
    // command 0x5C is not sent.
    cfg::bus_parameters(ctrl(), 0).put_u8(cfg::bus::kSEPDeviceTypes, 7);
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(OV_RequestStorageEnclosureInfo(cda()), 1u);
    EXPECT_EQ(cda()->se_record_list[0].ubm_info, nullptr);
    EXPECT_EQ(journal().count_bmic(0x5C), 0u);
}

TEST_F(RecordValues, RemoteVolumeCount) {
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(OV_RequestRemoteVolumeRecords(cda()), 1u);
    EXPECT_EQ(cda()->remote_volume_count, 2u);
    EXPECT_EQ(cda()->remote_volume_record_list[1].device_unique_id[0], 0xD0u);
}

TEST_F(RecordValues, RemoteVolumeRecordsStopAtTheirCapacity) {
    // Report entries are 24 bytes long. The tail fills the report up to 8256 entries, counting
    // those already laid out.
    ctrl().logical_tail.assign(8256 * 24 - ctrl().logical().size() * 24, 0);
    // Byte 4 of an entry set to 1 marks a remote volume, so the loop starts at 4 and steps by 24:
    // 4, 28, 52 and so on.
    for (size_t i = 4; i < ctrl().logical_tail.size(); i += 24) ctrl().logical_tail[i] = 1;
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(OV_RequestRemoteVolumeRecords(cda()), 1u);
    EXPECT_EQ(cda()->remote_volume_count, kMaxRemoteVolumesSupported);
}

TEST_F(RecordValues, LuCacheSenseIsSharedWithThePartner) {
    // Logical drive 1 caches logical drive 0.
    cfg::ld_config(ctrl(), 0).put_u8(cfg::ldc::kLUCacheBits, 0x02).put_u16(cfg::ldc::kLUCacheOtherUnitNumber, 1);
    cfg::ld_config(ctrl(), 1).put_u8(cfg::ldc::kLUCacheBits, 0x01).put_u16(cfg::ldc::kLUCacheOtherUnitNumber, 0);
    ctrl().bmic_buffer(0xC1, 1, 1).resize(512).put_u8(0, 0x5C);  // sub-command 0 of logical drive 1
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(OV_RequestLUCacheSenseBuffer(cda(), 0), 1u);
    // The reply sets only its first byte, which is the low byte of the little-endian length, hence
    // the mask. The value comes from the reply of drive 1, although drive 0 was asked for.
    EXPECT_EQ(ld(0).lu_cache_sense.wValidDataLength & 0xFF, 0x5Cu);
    EXPECT_TRUE(ld(1).flags & kLDRecordLUCacheSenseValid);
    EXPECT_EQ(ld(1).lu_cache_sense.wValidDataLength & 0xFF, 0x5Cu);
    // The request for drive 1 has to be answered from the record that the first one filled, so the
    // number of commands must not grow.
    const size_t sent = journal().commands.size();
    EXPECT_EQ(OV_RequestLUCacheSenseBuffer(cda(), 1), 1u);
    EXPECT_EQ(journal().commands.size(), sent);
    EXPECT_EQ(journal().count_bmic(0xC1, 1, 1), 1u);
}

TEST_F(RecordValues, SplitMirrorSibling) {
    ASSERT_EQ(init(), 1u);
    // The result is the number of the logical drive that carries the second signature. Swapping
    // the two signatures gives the other drive, and 0xFFFF means that none was found.
    EXPECT_EQ(__OV_FindSplitMirrorSibling(cda(), w::kLD0Signature, w::kLD1Signature), 1u);
    EXPECT_EQ(__OV_FindSplitMirrorSibling(cda(), w::kLD1Signature, w::kLD0Signature), 0u);
    EXPECT_EQ(__OV_FindSplitMirrorSibling(cda(), w::kLD0Signature, 0x12345678), 0xFFFFu);
    // The walk stops after the controller's count of configured drives.
    fx().identify().put_u16(sim::fixture::identify::kExtendedLogicalUnitCount, 1);
    // The changed count takes effect once the area has read the identify data again. With a count
    // of 1 the walk ends after drive 0 and does not reach drive 1.
    ASSERT_EQ(OV_ReInitializeCDA(cda()), 1u);
    EXPECT_EQ(__OV_FindSplitMirrorSibling(cda(), w::kLD0Signature, w::kLD1Signature), 0xFFFFu);
    // Cleared so that the last check counts only the commands of the final search.
    sim::model().clear_journal();
    // An unreadable identify answers none.
    ctrl().set_bmic_error(0x11, 0, 0, sim::Reply::illegal_request());
    // Drops the buffers held by the area, so the search has to ask for the identify data again and
    // meets the error. It then gives up without sending command 0x50.
    _OV_FreeCDABuffers(cda());
    EXPECT_EQ(__OV_FindSplitMirrorSibling(cda(), w::kLD0Signature, w::kLD1Signature), 0xFFFFu);
    EXPECT_EQ(journal().count_bmic(0x50), 0u);
}

}  // namespace
