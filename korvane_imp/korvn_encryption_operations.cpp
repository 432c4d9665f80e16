// Encryption operations that act on the controller at once: the recovery
// question as the controller stores it.
#include <cstring>

#include "korvn_cda.h"
#include "kv_base.h"

namespace {
constexpr uint64_t kFeaturePasswordRecovery = 1u << 1;
constexpr uint32_t kQuestionSize = sizeof(ENCRYPTION_PASSWORD_RECOVERY::bQuestion);
}  // namespace

extern "C" {

KV_API char* OV_GetEncryptionRecoveryQuestion(PCDA cda, char* buffer, uint32_t size) {
    if (!buffer || size == 0) return buffer;
    std::memset(buffer, 0, size);
    if (kv::cda_ok(cda) && size > kQuestionSize &&
        (OV_GetControllerEncryptionEnabledFeatures(cda) & kFeaturePasswordRecovery) &&
        OV_RequestEncryptionPasswordRecoveryQuestion(cda))
        std::memcpy(buffer, cda->encryption_password_recovery_buffer.bQuestion, kQuestionSize);
    return buffer;
}

}  // extern "C"
