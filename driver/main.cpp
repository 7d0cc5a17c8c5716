/*
 * Runs the program on the host platform, its status becoming the process's.
 */
#include "driver/Program.h"
#include "platform/HostPlatform.h"

int main(int argc, char** argv) {
  gleantxt::HostPlatform platform(argc, argv);
  platform.LastsUntilExit();
  return gleantxt::RunProgram(platform);
}
