/*
 * Starts the kalvero binary in a forked child under the limits, identity, environment and signal
 * dispositions a Conditions asks for, and gathers its standard output and error. run_kalvero makes
 * two close-on-exec pipes and forks. exec_child then rewires descriptors, sets limits and drops
 * privileges before exec_kalvero replaces the image. The parent keeps only the reading ends and
 * hands them to collect, which polls until every stream ends or 30 seconds pass, then reaps the
 * child into an Outcome. run_kalvero_on_terminal takes the same path through forkpty, with the
 * terminal's master end as its only stream.
 */
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "support/run_program.h"

namespace testing_support {

namespace {

constexpr auto kTimeLimit = std::chrono::seconds(30);

// The built program, copied once where every user can run it: the
// checkout may lie where another user cannot enter (a home of mode 0700).
std::string program_for_everyone() {
  // Built on the first call by a static lambda; later calls return the same path, so every run as
  // another user shares one copy. Throws if the directory cannot be made or the copy fails.
  static const std::string copy = [] {
    std::string directory = (std::filesystem::temp_directory_path() / "kalvero-program-XXXXXX").string();
    if (::mkdtemp(directory.data()) == nullptr) throw std::runtime_error("mkdtemp");
    std::filesystem::path program = std::filesystem::path(directory) / "kalvero";
    std::filesystem::copy_file(KALVERO_BINARY, program);
    // Mode 0755 on both, so any user can enter the directory and run the copy; mkdtemp makes the
    // directory owner-only.
    std::filesystem::permissions(directory, std::filesystem::perms(0755));
    std::filesystem::permissions(program, std::filesystem::perms(0755));
    return program.string();
  }();
  return copy;
}

// argv[0] is the program path. The string copies keep argv's pointers writable and alive until
// execv, which returns only on failure; the child then exits with 127.
[[noreturn]] void exec_kalvero(const std::vector<std::string>& arguments, const std::string& program) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  _exit(127);
}

[[noreturn]] void exec_child(const std::filesystem::path& directory,
                             const std::vector<std::string>& arguments, const Conditions& conditions, int out,
                             int err, bool other_user) {
  // Runs only in the forked child. A failing step ends it with status 126 before exec, and that
  // becomes the outcome's status. Standard input reads /dev/null, so it is empty.
  int null = ::open("/dev/null", O_RDONLY);
  if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) _exit(126);
  if (::chdir(directory.c_str()) != 0) _exit(126);
  if (conditions.file_size_limit != 0) {
    // Soft and hard limits are both set, so the program cannot raise them again.
    rlimit limit{conditions.file_size_limit, conditions.file_size_limit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  }
  if (conditions.address_space_limit != 0) {
    rlimit limit{conditions.address_space_limit, conditions.address_space_limit};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
  }
  if (!conditions.faults.empty()) {
    ::setenv("LD_PRELOAD", KALVERO_FAULTS_LIBRARY, 1);
    // A sanitized build wants its runtime first; the faults come before it.
    const char* options = std::getenv("ASAN_OPTIONS");
    std::string asan = options != nullptr ? std::string(options) + ":" : std::string();
    ::setenv("ASAN_OPTIONS", (asan + "verify_asan_link_order=0").c_str(), 1);
    // Each setting goes into the environment as it stands, NAME=VALUE.
    for (const std::string& fault : conditions.faults) ::putenv(const_cast<char*>(fault.c_str()));
  }
  if (conditions.as_nobody) {
    const passwd* nobody = ::getpwnam("nobody");
    // Groups are dropped and the group is changed before the user, because once setuid gives up
    // root, setgroups and setgid are no longer permitted.
    if (nobody == nullptr || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
        ::setuid(nobody->pw_uid) != 0) {
      _exit(126);
    }
  }
  if (conditions.run_as_user != 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(conditions.run_as_group) != 0 ||
        ::setuid(conditions.run_as_user) != 0) {
      _exit(126);
    }
  }
  // This runs after the fault settings, so with replace_environment the LD_PRELOAD and fault
  // variables are lost unless conditions.environment lists them again.
  if (conditions.replace_environment) {
    ::clearenv();
    for (const std::string& variable : conditions.environment) ::putenv(const_cast<char*>(variable.c_str()));
  }
  // A child inherits dispositions and the signal mask across exec from the test process, so they
  // are reset here. ignored_signals are applied last, so they win over the defaults set above.
  std::signal(SIGXFSZ, conditions.ignore_file_size_signal ? SIG_IGN : SIG_DFL);
  std::signal(SIGPIPE, SIG_DFL);
  // The signals that stop a program, as a shell leaves them to it.
  for (int stopping : {SIGINT, SIGTERM, SIGHUP}) std::signal(stopping, SIG_DFL);
  for (int ignored : conditions.ignored_signals) std::signal(ignored, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  exec_kalvero(arguments, other_user ? program_for_everyone() : std::string(KALVERO_BINARY));
}

// A reading end and the string it fills; fd becomes -1 once the stream has ended.
struct Stream {
  int fd;
  std::string* sink;
};

// Collects the streams until each has ended (or the time limit has passed),
// then reaps the child. Sends the child the conditions' signal once its
// file exists.
void collect(pid_t child, std::vector<Stream> streams, Outcome& outcome, const Conditions& conditions = {}) {
  auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  std::size_t open_streams = streams.size();
  bool signal_pending = conditions.signal != 0;
  while (open_streams > 0) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // On timeout the child is killed and the loop stops, even with streams still open.
    if (left.count() <= 0) {
      outcome.timed_out = true;
      ::kill(child, SIGKILL);
      break;
    }
    if (signal_pending && std::filesystem::exists(conditions.signal_when)) {
      ::kill(child, conditions.signal);
      signal_pending = false;
    }
    std::vector<pollfd> polled;
    polled.reserve(streams.size());
    for (const Stream& stream : streams) polled.push_back({stream.fd, POLLIN, 0});
    // While a signal waits for its file, poll wakes every 10 ms to check for the file; otherwise
    // it waits for the whole time left.
    int wait_ms = signal_pending ? 10 : static_cast<int>(left.count());
    // A failed poll, such as one interrupted by a signal, retries after the deadline is checked
    // again.
    if (::poll(polled.data(), polled.size(), wait_ms) < 0) continue;
    for (std::size_t i = 0; i < streams.size(); ++i) {
      if (streams[i].fd < 0 || polled[i].revents == 0) continue;
      char buffer[4096];
      // A failed read keeps the stream open only on EINTR; end of file or any other error closes
      // it.
      ssize_t got = ::read(streams[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        streams[i].sink->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {  // a terminal's end reads as EIO
        ::close(streams[i].fd);
        streams[i].fd = -1;
        --open_streams;
      }
    }
  }
  // Closes the streams a timeout left open.
  for (const Stream& stream : streams) {
    if (stream.fd >= 0) ::close(stream.fd);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  // A killed child gives 128 plus its signal, so a timeout's SIGKILL gives 128 + 9 = 137.
  if (WIFSIGNALED(status)) outcome.status = 128 + WTERMSIG(status);
}

}  // namespace

Outcome run_kalvero(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                    const Conditions& conditions) {
  // Made before the fork: the child only runs it.
  bool other_user = conditions.as_nobody || conditions.run_as_user != 0;
  if (other_user) program_for_everyone();
  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  // With output_closed the read end is closed before the fork, so the program writes into a pipe
  // with no reader (SIGPIPE, whose default the child restores). Only standard error is collected.
  if (conditions.output_closed) {
    ::close(out[0]);
    out[0] = -1;
  }
  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) exec_child(directory, arguments, conditions, out[1], err[1], other_user);
  ::close(out[1]);
  ::close(err[1]);
  // The writing ends were closed above, so each read end sees end of file once the child is done
  // with it.
  Outcome outcome;
  std::vector<Stream> streams = {{err[0], &outcome.err}};
  if (out[0] >= 0) streams.push_back({out[0], &outcome.out});
  collect(child, streams, outcome, conditions);
  return outcome;
}

Outcome run_kalvero_on_terminal(const std::filesystem::path& directory,
                                const std::vector<std::string>& arguments, const std::string& locale) {
  int terminal = -1;
  // forkpty makes the terminal the child's standard streams; the parent keeps and reads only the
  // master end.
  pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child < 0) throw std::runtime_error("forkpty");
  if (child == 0) {
    termios settings{};
    // Done in the child before exec, so the setting holds from the program's first write.
    if (::tcgetattr(STDOUT_FILENO, &settings) == 0) {
      settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      ::tcsetattr(STDOUT_FILENO, TCSANOW, &settings);
    }
    if (::chdir(directory.c_str()) != 0) _exit(126);
    ::setenv("LC_ALL", locale.c_str(), 1);
    exec_kalvero(arguments, KALVERO_BINARY);
  }
  Outcome outcome;
  // With default Conditions, no signal is sent; the stream ends when reading the master fails
  // after the child's last close.
  collect(child, {{terminal, &outcome.out}}, outcome);
  return outcome;
}

}  // namespace testing_support
