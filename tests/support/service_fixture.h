// A fixture for the tests that run client programs against a service of their own: a
// private directory (mode 0700) holding the service's socket and the settings, client
// programs (sorcom_service_probe) started with an environment that points them there and
// lets them start the service from the library's directory, a service that lingers only
// briefly and keeps its state in the directory, and files the test and the programs wait
// on to line up their steps. Whatever
// a test started, programs and service, is gone after it; a sanitizer report that any of
// them wrote (the service's would otherwise be lost) fails the test.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "support/probe_process.h"
#include "support/temp_dir.h"

namespace sorcom::testing {

class ServiceTest : public ::testing::Test {
 protected:
  static constexpr int kLingerMs = 300;

  ServiceTest();
  void TearDown() override;

  // A client program running `steps` (see tests/service/probe/probe.cc); `env` entries
  // ("NAME=value") take the place of the fixture's own of the same name.
  ProbeProcess& Start(const std::vector<std::string>& steps,
                      const std::vector<std::string>& env = {});
  // Any program (argv[0] a path), with the environment a client program gets.
  ProbeProcess& StartProgram(const std::vector<std::string>& argv,
                             const std::vector<std::string>& env = {});
  // The service program beside the library.
  static std::string ServiceProgram();
  // The lines a program printed, without its "note" lines.
  static std::vector<std::string> Results(ProbeProcess& probe);

  const std::string& socket() const { return socket_; }
  // Files in the directory to line steps up on: the steps that make one or wait for one
  // (their lines are "touch NAME" and "await NAME"), and the test's own making of one.
  std::string TouchStep(const std::string& name) const { return "touch=" + dir_.File(name); }
  std::string AwaitStep(const std::string& name) const { return "await=" + dir_.File(name); }
  void Touch(const std::string& name) const;
  // The number after " key=" in a line ("notes ... last=100"), or -1000 when missing.
  static int Field(const std::string& line, const std::string& key);
  // The rest of a line after " key=" ("" when missing).
  static std::string TextField(const std::string& line, const std::string& key);
  // The default bank beside the library: a bank file to send.
  static std::string BankFile();

  // The pid of the service that listens at the socket (by default the fixture's), or 0
  // when none runs.
  pid_t ServicePid(const std::string& socket = "") const;
  // Every service that listens at a socket in the directory (one per identity).
  std::vector<pid_t> ServicePids() const;
  // Waits (a few seconds at most) until no service runs in the directory.
  bool WaitForNoService() const;

  TempDir dir_;
  std::string socket_;
  std::vector<std::unique_ptr<ProbeProcess>> probes_;
};

}  // namespace sorcom::testing
