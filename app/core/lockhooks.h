#pragma once
#include <QCoroTask>
#include <functional>

// The app lock lives in the account area, above the ground floor. Its code fills these in
// when the library loads, so start-up and the sign-out paths reach it without including it.
// Unset members mean there is no lock to talk to.
struct LockHooks {
    std::function<QCoro::Task<>()> init;   // start-up, after the stored session is restored
    std::function<QCoro::Task<>()> clear;  // PIN, biometric switch and counters gone, unlocked
    std::function<void(std::function<QCoro::Task<>()>)> setOnForgot;  // the give-up hook
};
LockHooks &lockHooks();
