#include "platform/linux/single_instance.hpp"

#include <string_view>

#include "core/identity.hpp"

namespace kesto {

namespace {

int command_line_cb(GApplication*, GApplicationCommandLine* command_line, gpointer self) {
  return static_cast<SingleInstance*>(self)->on_command_line(command_line);
}

std::string env_of(GApplicationCommandLine* command_line, const char* name) {
  const char* value = g_application_command_line_getenv(command_line, name);
  return value ? value : "";
}

}  // namespace

SingleInstance::SingleInstance(bool unique) {
  // The environment travels with the command line: it carries the later start's startup id.
  GApplicationFlags flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE |
                                                           G_APPLICATION_SEND_ENVIRONMENT);
  if (!unique) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
  app_ = g_application_new(std::string(kIdentifier).c_str(), flags);
  g_signal_connect(app_, "command-line", G_CALLBACK(command_line_cb), this);
}

SingleInstance::~SingleInstance() {
  if (app_) g_object_unref(app_);
}

bool SingleInstance::is_later_start(std::string& warning) {
  GError* error = nullptr;
  if (!g_application_register(app_, nullptr, &error)) {
    warning = std::string("cannot register with the session bus (") + (error ? error->message : "unknown") +
              "); running without handing later starts to this window";
    g_clear_error(&error);
    return false;
  }
  return g_application_get_is_remote(app_);
}

int SingleInstance::hand_on(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string program = "kesto";
  argv.push_back(program.data());
  std::vector<std::string> copies(args);
  for (auto& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Registered already: this sends the command line to the first start and waits for its answer.
  return g_application_run(app_, static_cast<int>(argv.size() - 1), argv.data());
}

void SingleInstance::on_later_start(std::function<int(const LaterStart&)> handler) { handler_ = std::move(handler); }

int SingleInstance::on_command_line(GApplicationCommandLine* command_line) {
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  LaterStart start;
  // A later start sends only the program's own options, already checked there; they are checked
  // again because anything of this user's session can call the bus interface.
  start.request = parse_launch(args);
  g_strfreev(argv);
  start.print_error = [command_line](const std::string& line) {
    g_application_command_line_printerr(command_line, "%s\n", line.c_str());
  };
  if (start.request.mode != Launch::Mode::run) {
    start.print_error("[host] refused a request from another start: " + start.request.error);
    return 2;
  }
  // Wayland's activation token, else the X11 startup-notification id.
  start.startup_id = env_of(command_line, "XDG_ACTIVATION_TOKEN");
  if (start.startup_id.empty()) start.startup_id = env_of(command_line, "DESKTOP_STARTUP_ID");
  if (!handler_) {
    start.print_error("[host] the running program is not ready for requests");
    return 1;
  }
  return handler_(start);
}

}  // namespace kesto
