/*
 * Turns WebKit's hardware acceleration off when no entry in /dev/dri has a name starting with
 * "renderD"; a directory that can't be opened counts the same and raises no exception.
 */
#include "platform/linux/render_mode.hpp"

#include <filesystem>
#include <string>
#include <system_error>

namespace kesto {

namespace {

bool gpu_render_node_present() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace

void choose_render_mode(WebKitSettings* settings) {
  if (!gpu_render_node_present()) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
}

}  // namespace kesto
