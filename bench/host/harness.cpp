// Start-up benchmark harness: starts a program, times process start → the first line on its
// stdout that holds the marker, waits for it to end and reports its peak RSS (the main process;
// the web and network processes are separate).
//   kesto-bench-harness PAIRS REAL_CMD... -- BARE_CMD...
// The real program's marker is KESTO_BENCH_MARKER ("[bench] dom-content-loaded" by default); the
// bare window always reports DOMContentLoaded. KESTO_BENCH_GOAL is the ratio aimed for (1.25).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct Run {
  double ms = -1;
  long peak_rss_kb = 0;
};

static Run run_once(const std::vector<std::string>& cmd, const std::string& marker) {
  int out[2];
  if (pipe(out) != 0) return {};
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv;
    for (const auto& a : cmd) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  Run run;
  std::string buffer;
  char chunk[4096];
  ssize_t n;
  while ((n = read(out[0], chunk, sizeof chunk)) > 0) {
    buffer.append(chunk, static_cast<size_t>(n));
    if (run.ms < 0 && buffer.find(marker) != std::string::npos)
      run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  close(out[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  run.peak_rss_kb = usage.ru_maxrss;
  return run;
}

static double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s PAIRS REAL_CMD... -- BARE_CMD...\n", argv[0]);
    return 2;
  }
  const int pairs = std::atoi(argv[1]);
  std::vector<std::string> real, bare;
  bool second = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      second = true;
      continue;
    }
    (second ? bare : real).push_back(argv[i]);
  }

  const char* marker_env = std::getenv("KESTO_BENCH_MARKER");
  const char* goal_env = std::getenv("KESTO_BENCH_GOAL");
  const std::string real_marker = marker_env && *marker_env ? marker_env : "[bench] dom-content-loaded";
  const std::string bare_marker = "[bench] dom-content-loaded";
  const double goal = goal_env && *goal_env ? std::atof(goal_env) : 1.25;

  // One unmeasured start of each warms the disk cache and the program's data folder.
  run_once(real, real_marker);
  run_once(bare, bare_marker);

  std::vector<double> ratios, real_ms, bare_ms, rss;
  for (int i = 0; i < pairs; ++i) {
    // Interleaved, alternating which goes first, so drift hits both alike.
    Run r, b;
    if (i % 2 == 0) {
      r = run_once(real, real_marker);
      b = run_once(bare, bare_marker);
    } else {
      b = run_once(bare, bare_marker);
      r = run_once(real, real_marker);
    }
    if (r.ms < 0 || b.ms < 0) {
      std::fprintf(stderr, "[bench] pair %d: a run never reported its marker\n", i + 1);
      return 1;
    }
    std::printf("pair %d: real %.0f ms, bare %.0f ms, ratio %.3f, host peak RSS %.1f MB\n", i + 1, r.ms, b.ms,
                r.ms / b.ms, r.peak_rss_kb / 1024.0);
    ratios.push_back(r.ms / b.ms);
    real_ms.push_back(r.ms);
    bare_ms.push_back(b.ms);
    rss.push_back(r.peak_rss_kb / 1024.0);
  }
  std::printf("process start → marker: real median %.0f ms, bare (DOMContentLoaded) median %.0f ms\n",
              median(real_ms), median(bare_ms));
  std::printf("ratio real/bare (median of %d pairs): %.3f (goal ≤ %.2f)\n", pairs, median(ratios), goal);
  std::printf("host main process peak RSS: median %.1f MB, max %.1f MB\n", median(rss),
              *std::max_element(rss.begin(), rss.end()));
  return 0;
}
