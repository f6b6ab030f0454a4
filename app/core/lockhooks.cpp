/*
 * One shared set of lock hooks, built on first call.
 */
#include "app/core/lockhooks.h"

LockHooks &lockHooks() {
    static LockHooks hooks;
    return hooks;
}
