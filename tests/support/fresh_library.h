// A fresh copy of the library for a test (libsorcom_testing.so: libsorcom.so with the
// tests' hooks of api/test_hooks.h beside its functions): loaded with dlopen, with its
// Windows and module directories pointed at a directory of the test's, so its first-use
// scan and its settings belong to this test alone. Functions are looked up by name with their
// declared types. Its emulated synths are checked for protocol violations when it is unloaded.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace sorcom::testing {

// Sets an environment variable for a scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class FreshLibrary {
 public:
  // True when the shared object is already loaded in this process (then a new dlopen
  // would not give a fresh instance).
  static bool LoadedElsewhere() {
    if (void* held = dlopen(SORCOM_TESTING_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD)) {
      dlclose(held);
      return true;
    }
    return false;
  }
  explicit FreshLibrary(const std::string& directory)
      : windir_("SORCOM_WINDIR", directory),
        moddir_("SORCOM_MODULE_DIR", directory),
        handle_(dlopen(SORCOM_TESTING_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {}
  // Fails the running test when an emulated synth of this instance saw a protocol
  // violation the test did not clear.
  ~FreshLibrary() {
    if (handle_ == nullptr) return;
    auto* count = Get<int(int)>("SorcomEmuGetViolationCount");
    auto* texts = Get<size_t(int, char*, size_t)>("SorcomEmuGetViolations");
    for (int synth = 0; count != nullptr && texts != nullptr && count(synth) >= 0; ++synth) {
      if (count(synth) == 0) continue;
      const size_t length = texts(synth, nullptr, 0);
      std::string text(length + 1, '\0');
      texts(synth, text.data(), text.size());
      text.resize(length);
      ADD_FAILURE() << "emulated synth " << synth << " saw protocol violations:\n" << text;
    }
    dlclose(handle_);
  }
  FreshLibrary(const FreshLibrary&) = delete;
  FreshLibrary& operator=(const FreshLibrary&) = delete;
  bool loaded() const { return handle_ != nullptr; }
  template <typename F>
  F* Get(const char* name) {
    return reinterpret_cast<F*>(dlsym(handle_, name));
  }

 private:
  ScopedEnv windir_;
  ScopedEnv moddir_;
  void* handle_;
};

}  // namespace sorcom::testing

// Looks up export `name` in FreshLibrary `lib` with the type its header declares.
#define SORCOM_FRESH_FN(lib, name)                 \
  auto* name = (lib).Get<decltype(::name)>(#name); \
  ASSERT_NE(name, nullptr) << "missing export " #name
