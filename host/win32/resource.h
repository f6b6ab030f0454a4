#pragma once
// Resource identifiers of the executable (resources.rc).
#define IDI_APP_ICON 101
