#pragma once
// Which ErrorCode a refusal of the platform becomes. Pure functions of the
// refusal and of what was being done, so that every row is checked in a
// table; raising the code is the file's own business.

#include <optional>

#include "errors/ErrorCode.h"
#include "platform/Platform.h"

namespace gleantxt {

// What a file is opened for: the probe only looks whether the source is
// there, the source is read, the destination written.
enum class Role { kProbe, kSource, kDestination };

// A refusal because another holds the file or a part of it.
bool IsSharingRefusal(const Refusal& refusal);

// What a refusal's own reason makes of it whatever was being done: a full
// disk, a name too long, a folder for a file or a file for a folder, no
// more files open at once. Nothing for the reasons DOS gave, whose code
// depends on the call.
std::optional<ErrorCode> ReasonCode(const Refusal& refusal);

// A hardware failure under any call. A unit that is not ready is a disk not
// ready, or a device that timed out.
ErrorCode HardwareCode(HardwareFailure failure, bool characterDevice);

// The first open of a name, and the second one after a creation.
ErrorCode OpenCode(Role role, const Refusal& refusal, bool afterCreation);

// The creation of a file that the open did not find.
ErrorCode CreationCode(Role role, const Refusal& refusal);

// A refused read, write or close.
ErrorCode TransferCode(const Refusal& refusal, bool characterDevice);

}  // namespace gleantxt
