#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "support/fault_seam.h"
#include "support/fault_seam_state.h"

namespace testing_support {

namespace {

struct State {
  std::mutex mutex;
  std::size_t calls = 0;
  std::size_t fail_at = 0;
  Fault fault = Fault::kIoError;
  std::string failed_call;
  std::string failed_file;
  std::string console;
  long open_handles = 0;
  std::map<std::intptr_t, std::string> names;  // of the open handles
  // A fault by file: the file's name, the kind of call, its open handles.
  std::string file;
  std::string file_call;
  Fault file_fault = Fault::kIoError;
  std::set<std::intptr_t> file_handles;
  bool remote = false;
  std::set<std::thread::id> threads;
};

State& state() {
  static State the_state;
  return the_state;
}

}  // namespace

namespace seam {

Verdict count(const char* call, const char* kind, const std::string* file, std::intptr_t handle) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  ++s.calls;
  s.threads.insert(std::this_thread::get_id());
  Verdict verdict;
  if (s.fail_at != 0 && s.calls == s.fail_at) {
    verdict = {true, s.fault};
  } else if (!s.file.empty() && s.file_call == kind &&
             (file != nullptr ? s.file == *file : s.file_handles.count(handle) > 0)) {
    verdict = {true, s.file_fault};
    s.file.clear();  // once
  }
  if (verdict.fails && verdict.fault == Fault::kCrash) die();
  if (verdict.outright() && s.failed_call.empty()) {
    s.failed_call = call;
    auto named = s.names.find(handle);
    s.failed_file = file != nullptr ? *file : named != s.names.end() ? named->second : std::string();
  }
  return verdict;
}

void opened(std::intptr_t handle, const std::string& file) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  ++s.open_handles;
  s.names[handle] = file;
  if (!file.empty() && s.file == file) s.file_handles.insert(handle);
}

void closed(std::intptr_t handle) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  --s.open_handles;
  s.names.erase(handle);
  s.file_handles.erase(handle);
}

void take_console(const char* bytes, std::size_t size) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().console.append(bytes, size);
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
  s.open_handles = 0;
  s.names.clear();
  s.file.clear();
  s.file_handles.clear();
  s.threads.clear();
}

void FaultSeam::arm_for_file(const std::string& file, const std::string& call, Fault fault) {
  arm(0, fault);
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.file = file;
  s.file_call = call;
  s.file_fault = fault;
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
