#pragma once
// Forwards every call to another platform. A test fault is a thin subclass
// that overrides the one call it breaks.

#include "platform/Platform.h"

namespace gleantxt {

class PlatformWrapper : public Platform {
 public:
  explicit PlatformWrapper(Platform& target) : target_(target) {}

#define GLEANTXT_PLATFORM_CALL(result, name, parameters, arguments) \
  result name parameters override { return target_.name arguments; }
#include "platform/PlatformCalls.def"
#undef GLEANTXT_PLATFORM_CALL

 protected:
  // Lets an override do the real call before or after its fault, for example passing on the first
  // writes and refusing a later one. Calls the target makes on itself do not come back through the
  // wrapper's overrides.
  Platform& target() { return target_; }

 private:
  Platform& target_;
};

}  // namespace gleantxt
