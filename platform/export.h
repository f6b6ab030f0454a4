/*
 * Exports platform symbols in their own build and imports them elsewhere.
 */
#pragma once
#include <QtCore/qglobal.h>

#if defined(TOVIMBRA_PLATFORM_BUILD)
#define PLATFORM_EXPORT Q_DECL_EXPORT
#else
#define PLATFORM_EXPORT Q_DECL_IMPORT
#endif
