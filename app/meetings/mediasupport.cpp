/*
 * Reports a missing system media framework as an ApiError, and lets recording or playback buttons
 * turn that into an error notice.
 */
#include "app/meetings/mediasupport.h"

#include "app/core/toast.h"
#include "platform/mediaframework.h"

std::optional<ApiError> missingMedia() {
    if (plat::mediaFrameworkPresent()) return std::nullopt;
    return ApiError(0, QStringLiteral("media_missing"));
}

bool noticeMissingMedia() {
    const auto missing = missingMedia();
    if (missing) Toast::i().show(errText(*missing), true);
    return missing.has_value();
}
