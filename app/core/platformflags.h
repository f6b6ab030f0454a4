#pragma once
// Which family of features runs on this build. Phones get their own builds; every build of
// this program is a desktop one.
namespace flags {
#if defined(Q_OS_IOS) || defined(Q_OS_MACOS)
inline constexpr bool isApple = true;
#else
inline constexpr bool isApple = false;
#endif
#if defined(Q_OS_IOS) || defined(Q_OS_ANDROID)
inline constexpr bool isMobile = true;
#else
inline constexpr bool isMobile = false;
#endif
inline constexpr bool isDesktop = !isMobile;
}  // namespace flags
