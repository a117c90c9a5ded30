/*
 * Holds the state shared by every faulty platform call and by the FaultSeam object that arms and
 * reads it: one process-wide State behind one mutex. Each wrapped call goes through seam::count,
 * which logs it, may run a one-off action, and decides from the call counter or the per-file rules
 * whether it fails. seam::opened and seam::closed keep the handle names that let calls made on a
 * handle be matched to a file. arm() clears everything except the remote flag, so rules and
 * actions are added after it, and the getters read what has built up since.
 */
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "support/fault_seam.h"
#include "support/fault_seam_state.h"

namespace testing_support {

namespace {

struct State {
  std::mutex mutex;
  std::size_t calls = 0;
  // The 1-based number of the call that fails; 0 turns the counted fault off.
  std::size_t fail_at = 0;
  Fault fault = Fault::kIoError;
  // Set by the first outright failure only, and kept until the next arm.
  std::string failed_call;
  std::string failed_file;
  std::string console;
  std::string error_console;
  // Signed because arm sets it to zero, so closing a handle opened before arm takes it below zero.
  long open_handles = 0;
  std::map<std::intptr_t, std::string> names;  // of the open handles
  // Faults by file: the file's name, the kind of call, its open handles;
  // each fails once.
  struct FileRule {
    std::string file;
    std::string call;
    Fault fault;
    // Handles opened under the rule's file name after the rule was added; calls made on a handle
    // match through these.
    std::set<std::intptr_t> handles;
    bool used = false;
  };
  std::vector<FileRule> rules;
  bool remote = false;
  std::set<std::thread::id> threads;
  std::vector<std::string> log;
  // An action before one call.
  std::string action_file;
  std::string action_call;
  std::function<void()> action;
};

State& state() {
  // A function-local static, so the state is built on first use, whatever order other files'
  // static objects are initialized in.
  static State the_state;
  return the_state;
}

}  // namespace

namespace seam {

Verdict count(const char* call, const char* kind, const std::string* file, std::intptr_t handle) {
  State& s = state();
  std::unique_lock<std::mutex> lock(s.mutex);
  ++s.calls;
  auto named = s.names.find(handle);
  // The name comes from the call's own path when it has one, otherwise from the name recorded when
  // the handle was opened, otherwise it is empty.
  const std::string& name = file != nullptr ? *file : named != s.names.end() ? named->second : std::string();
  s.log.push_back(std::string(call) + " " + name);
  // The action matches on kind, while the log uses the call name. The action is moved out and
  // cleared before it runs, so it fires once. The lock is dropped around it because the action may
  // itself make seamed calls that take this mutex.
  if (s.action && s.action_call == kind && s.action_file == name) {
    std::function<void()> action = std::move(s.action);
    s.action = nullptr;
    lock.unlock();
    action();
    lock.lock();
  }
  s.threads.insert(std::this_thread::get_id());
  Verdict verdict;
  // The counted fault takes precedence over file rules: when the k-th call is reached, no rule is
  // checked or used up for it.
  if (s.fail_at != 0 && s.calls == s.fail_at) {
    verdict = {true, s.fault};
  } else {
    for (State::FileRule& rule : s.rules) {
      if (rule.used || rule.call != kind) continue;
      // A call with a path matches by name; a call on a handle matches when that handle was opened
      // under the rule's file.
      if (file != nullptr ? rule.file != *file : rule.handles.count(handle) == 0) continue;
      verdict = {true, rule.fault};
      rule.used = true;
      break;
    }
  }
  // A crash ends the process here, before anything is recorded.
  if (verdict.fails && verdict.fault == Fault::kCrash) die();
  if (verdict.fails && verdict.fault == Fault::kStopped) {
    lock.unlock();
    stop();
    // A stop raises SIGINT and then lets the call itself go ahead, so the wrapper gets a verdict
    // that fails nothing.
    return Verdict{};
  }
  // Only an outright failure is recorded, and only the first one since arm.
  if (verdict.outright() && s.failed_call.empty()) {
    s.failed_call = call;
    s.failed_file = name;
  }
  return verdict;
}

void opened(std::intptr_t handle, const std::string& file) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  ++s.open_handles;
  s.names[handle] = file;
  for (State::FileRule& rule : s.rules) {
    // Listings are opened with an empty name and so never join a rule; a rule added later does not
    // learn of handles that are already open.
    if (!file.empty() && rule.file == file) rule.handles.insert(handle);
  }
}

void closed(std::intptr_t handle) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  --s.open_handles;
  s.names.erase(handle);
  // The handle is dropped from every rule, so a number reused by a later open does not inherit the
  // rule.
  for (State::FileRule& rule : s.rules) rule.handles.erase(handle);
}

void take_console(const char* bytes, std::size_t size) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().console.append(bytes, size);
}

void take_error_console(const char* bytes, std::size_t size) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().error_console.append(bytes, size);
}

bool remote() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().remote;
}

}  // namespace seam

void FaultSeam::arm(std::size_t k, Fault fault) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.calls = 0;
  s.fail_at = k;
  s.fault = fault;
  s.failed_call.clear();
  s.failed_file.clear();
  s.console.clear();
  s.error_console.clear();
  s.open_handles = 0;
  s.names.clear();
  s.rules.clear();
  s.threads.clear();
  s.log.clear();
  // The remote flag and the action's file and kind survive. With no action set, they match
  // nothing, and remote is cleared only by pretend_remote or the seam's destructor.
  s.action = nullptr;
}

void FaultSeam::before_call(const std::string& file, const std::string& call, std::function<void()> action) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.action_file = file;
  s.action_call = call;
  s.action = std::move(action);
}

std::vector<std::string> FaultSeam::calls_made() const {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().log;
}

std::string seam_file_name(const std::string& name) {
  static const std::string kNewTable = "Kalvero.txt.kalvero-new";
  // Only names with the dash after the new-table name are folded, and the suffix itself is not
  // checked. "Kalvero.txt.kalvero-new-a1b2c3" becomes "Kalvero.txt.kalvero-new", while the bare
  // name is returned as it is.
  if (name.compare(0, kNewTable.size() + 1, kNewTable + "-") == 0) return kNewTable;
  return name;
}

void FaultSeam::arm_for_file(const std::string& file, const std::string& call, Fault fault) {
  // Starting with k = 0 resets the state and turns the counted fault off, so only the file rule
  // fails.
  arm(0, fault);
  also_fail(file, call, fault);
}

void FaultSeam::also_fail(const std::string& file, const std::string& call, Fault fault) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Each rule fires once; its handle set starts empty and fills as matching files are opened.
  s.rules.push_back({file, call, fault, {}, false});
}

void FaultSeam::pretend_remote(bool remote) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().remote = remote;
}

std::size_t FaultSeam::calls() const {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().calls;
}

std::string FaultSeam::failed_call() const {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().failed_call;
}

std::string FaultSeam::console() const {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().console;
}

std::string FaultSeam::error_console() const {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().error_console;
}

std::string FaultSeam::failed_file() const {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().failed_file;
}

std::size_t FaultSeam::threads_seen() const {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().threads.size();
}

long FaultSeam::open_handles() const {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().open_handles;
}

}  // namespace testing_support
