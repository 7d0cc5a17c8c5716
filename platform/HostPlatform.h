#pragma once
// The platform of the machine the program was built for.

#ifdef _WIN32
#include "platform/WindowsPlatform.h"
namespace gleantxt {
using HostPlatform = WindowsPlatform;
}
#else
#include "platform/PosixPlatform.h"
namespace gleantxt {
using HostPlatform = PosixPlatform;
}
#endif
