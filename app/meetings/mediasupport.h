#pragma once
// Recording and playback need the system's media framework (Windows' Media Foundation, which
// the N editions lack until their Media Feature Pack is installed). Without it they fail at
// once, before anything reaches the backend, with this error; its text says how to get it.
#include <optional>

#include "app/core/api.h"

// ApiError(0, "media_missing") when the framework is missing, else nothing.
std::optional<ApiError> missingMedia();

// For the buttons that would start recording or playback: when the framework is missing,
// shows that as an error notice and yields true.
bool noticeMissingMedia();
