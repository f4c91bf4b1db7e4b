// sorcom panel [--port N] [--no-open]: serves the control panel on 127.0.0.1, prints its
// address with the run's token, opens it with xdg-open when a desktop is there, and runs
// until Ctrl-C or the page's Quit. Like the shell, it runs many commands in one process:
// the state file and the kept banks stay current after each of them.
#include "panel_command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "command.h"
#include "failure.h"
#include "server.h"
#include "state_file.h"

extern char** environ;

namespace sorcom_tool {
namespace {

struct PanelArgs {
  int port = 0;
  bool no_open = false;
};

bool HaveDesktop() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && *x != '\0') || (w != nullptr && *w != '\0');
}

// xdg-open URL, its output out of the way; the panel does not wait for the browser.
void OpenBrowser(const std::string& url) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
    std::cerr << "sorcom: could not start xdg-open; open the address above in a browser\n";
  }
  posix_spawn_file_actions_destroy(&actions);
}

std::string PanelDirectory(const Context& ctx) {
  if (ctx.session != nullptr && ctx.session->kept() != nullptr) {
    return std::filesystem::path(ctx.session->kept()->ScratchFile()).parent_path().string();
  }
  return std::filesystem::path(EmulatorState::DefaultPath()).parent_path().string();
}

}  // namespace

void AddPanelCommand(CLI::App& app, Context& ctx) {
  auto a = std::make_shared<PanelArgs>();
  CLI::App* cmd =
      app.add_subcommand("panel", "serve the control panel in the browser (127.0.0.1 only)");
  cmd->add_option("--port", a->port, "the port to serve on (default 0: any free port)")
      ->check(CLI::Range(0, 65535));
  cmd->add_flag("--no-open", a->no_open, "print the address only; do not open a browser");
  cmd->callback([&ctx, a] {
    ctx.shell = [&ctx, a]() -> int {
      sorcom_panel::Panel panel(ctx, PanelDirectory(ctx));
      if (!panel.Bind(a->port)) {
        throw Failure("cannot serve on 127.0.0.1:" + std::to_string(a->port) +
                      " (is the port in use?)");
      }
      std::cout << "sorcom panel: " << panel.Url() << std::endl;
      std::cerr << "sorcom panel: Ctrl-C or the page's Quit ends it" << std::endl;
      if (!a->no_open && HaveDesktop()) OpenBrowser(panel.Url());
      panel.Serve();
      std::cerr << "sorcom panel: ended" << std::endl;
      return kExitOk;
    };
  });
}

}  // namespace sorcom_tool
