#pragma once
#include <QCoroTask>
#include <QString>

#include "platform/export.h"
#include "platform/facilities.h"

namespace plat {

// How a verification is asked for.
struct VerifyOptions {
    bool biometricOnly = true;     // no fallback to the account password or a device PIN
    bool errorDialogs = false;     // the system shows no error dialogs of its own
    bool sensitive = true;         // a sensitive transaction
    bool keepAcrossBackground = false;
};

// The operating system's verification of the signed-in user.
class PLATFORM_EXPORT UserVerification : public Facility {
public:
    static constexpr const char *kName = "user_verification";
    virtual QCoro::Task<bool> isDeviceSupported() = 0;
    virtual QCoro::Task<bool> canCheckBiometrics() = 0;
    // True only when the user was verified; a refusal or a cancel is false.
    virtual QCoro::Task<bool> authenticate(QString reason, VerifyOptions options) = 0;
};

// Windows and Linux desktops verify the user through facilities that always offer the
// account password or a PIN besides a fingerprint or face, and refuse a biometric-only
// request. Biometric unlock can therefore never succeed here, so it is reported unavailable
// instead of offering a switch that cannot be turned on.
class PLATFORM_EXPORT DesktopUserVerification : public UserVerification {
public:
    QCoro::Task<bool> isDeviceSupported() override;
    QCoro::Task<bool> canCheckBiometrics() override;
    QCoro::Task<bool> authenticate(QString reason, VerifyOptions options) override;
};

}  // namespace plat
