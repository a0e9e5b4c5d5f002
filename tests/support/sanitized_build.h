#pragma once
// Whether this test binary is built with AddressSanitizer. Tests that hold
// hundreds of megabytes or parse millions of values run their heaviest part
// in the plain build only: the sanitized run would take minutes for no check
// the plain run does not make.

namespace zelvarin::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif

}  // namespace zelvarin::test
