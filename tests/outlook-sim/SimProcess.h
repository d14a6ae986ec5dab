#pragma once
// Runs the stand-in programs as real processes for the tests: a private ZINDO_HOME, the
// programs of the build, their output captured. Nothing here waits by the clock: reads block
// until the child writes or ends.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace simtest {

inline std::string BinDir() {
  const char* bin = std::getenv("ZINDO_BUILD_BIN");
  return bin ? bin : "";
}

// A private ZINDO_HOME for one test, set in this process too (the layers read it on every use).
class TempHome {
 public:
  TempHome() {
    char tmpl[] = "/tmp/outlook-sim-test-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    path = tmpl;
    setenv("ZINDO_HOME", path.c_str(), 1);
  }
  ~TempHome() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    unsetenv("ZINDO_HOME");
  }
  std::string path;
};

// A child process with its stdin, stdout and stderr on pipes.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
  }
  ~Child() {
    CloseInput();
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      Wait();
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
  }

  void Write(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t n = write(in_, text.data() + done, text.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  void CloseInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }
  // Reads stdout until it holds the text; false when the child's output ended first.
  bool ReadUntil(const std::string& text) {
    while (out.find(text) == std::string::npos)
      if (!Pump()) return false;
    return true;
  }
  // Reads both outputs to their end, then reaps the child; its exit status.
  int Finish() {
    while (Pump()) {
    }
    return Wait();
  }
  void Kill(int sig) { kill(pid_, sig); }
  int Wait() {
    if (!reaped_) {
      int st = 0;
      waitpid(pid_, &st, 0);
      status_ = st;
      reaped_ = true;
    }
    return status_;
  }

  std::string out, err;

 private:
  // One read from whichever output has data; false when both ended.
  bool Pump() {
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    int live = (out_ >= 0) + (err_ >= 0);
    if (live == 0) return false;
    if (poll(fds, 2, -1) < 0) return false;
    for (int i = 0; i < 2; ++i) {
      int& fd = i == 0 ? out_ : err_;
      if (fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) {
        close(fd);
        fd = -1;
      } else {
        (i == 0 ? out : err).append(buf, static_cast<std::size_t>(n));
      }
    }
    return true;
  }
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};

// Runs a program to its end with the given input.
struct Result {
  int status = 0;
  std::string out, err;
};
inline Result Run(const std::vector<std::string>& argv, const std::string& input = "") {
  Child c(argv);
  c.Write(input);
  c.CloseInput();
  Result r;
  r.status = c.Finish();
  r.out = c.out;
  r.err = c.err;
  return r;
}

}  // namespace simtest
