/*
 * Reports user verification as unavailable on the desktop: each method completes at once with
 * false.
 */
#include "platform/userverification.h"

namespace plat {

QCoro::Task<bool> DesktopUserVerification::isDeviceSupported() { co_return false; }

QCoro::Task<bool> DesktopUserVerification::canCheckBiometrics() { co_return false; }

QCoro::Task<bool> DesktopUserVerification::authenticate(QString, VerifyOptions) { co_return false; }

}  // namespace plat
