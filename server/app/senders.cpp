/*
 * Hands sign-in codes over by a log line or by an external program, reporting failure to the
 * caller by returning false. Running the program blocks the calling thread until it exits or is
 * stopped.
 */
#include "app/senders.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

// POSIX leaves this declaration to the program; it passes the service's environment on to the
// command.
extern char** environ;

namespace kesto::sync {

bool LogSender::send(std::string_view phone, std::string_view code) {
  const std::string line = "[sms] " + std::string(phone) + " code " + std::string(code);
  log_(line);
  if (file_.empty()) return true;
  std::lock_guard guard(file_guard_);
  // Mode 0600 keeps a newly created file, which holds codes, readable by its owner only; an
  // existing file keeps its mode.
  const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string text = line + "\n";
  // A short write counts as a failure, though the line is already in the log.
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

bool CommandSender::send(std::string_view phone, std::string_view code) {
  // A string_view need not end in a NUL, which argv entries must, hence the copies.
  const std::string phone_arg(phone);
  const std::string code_arg(code);
  char* const argv[] = {const_cast<char*>(program_.c_str()), const_cast<char*>(phone_arg.c_str()),
                        const_cast<char*>(code_arg.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The program's output must not reach the service's log, where it could carry the code.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so program_ has to be a path.
  const int spawned = posix_spawn(&pid, program_.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    log_("[kesto-sync] the SMS command could not be started: " + program_);
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  int status = 0;
  for (;;) {
    // WNOHANG makes this return 0 while the program still runs, which leads to the deadline check
    // and a 20 ms pause.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return false;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Collects the killed process so that it does not remain as a zombie.
      waitpid(pid, &status, 0);
      log_("[kesto-sync] the SMS command took longer than 15 s and was stopped");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  // A program ended by a signal has no exit status and is logged as -1.
  log_("[kesto-sync] the SMS command failed (status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
  return false;
}

}  // namespace kesto::sync
