#pragma once
#include <QString>

// The machine's IANA time zone; "Asia/Bangkok" until the platform answers at start-up.
// Sent with every backend request as X-Timezone.
QString &timeZoneId();
