// sorcom panel [--port N] [--no-open]: serves the control panel on 127.0.0.1, prints its
// address with the run's token, opens it in the browser when a desktop is there (through a
// private file, see opener.h), and runs until Ctrl-C or the page's Quit, which both end it
// cleanly: the open pages are told that the panel has ended. Like the shell, it runs many
// operations in one process: the kept banks stay current after each of them.
#include "panel_command.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "command.h"
#include "failure.h"
#include "interrupt.h"
#include "opener.h"
#include "panel.h"
#include "state_file.h"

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

std::string PanelDirectory(const Context& ctx) {
  if (ctx.session != nullptr && ctx.session->kept() != nullptr)
    return ctx.session->kept()->directory();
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
      const std::string directory = PanelDirectory(ctx);
      sorcom_panel::Panel panel(ctx, directory);
      std::string why;
      if (!panel.Bind(a->port, &why)) {
        throw Failure("cannot serve on 127.0.0.1:" + std::to_string(a->port) + ": " + why +
                      (a->port != 0 ? " (is another panel or program serving that port?)" : ""));
      }
      // Ctrl-C (and a plain kill) ends the panel as its Quit does.
      Interrupts::SetEndRequest([&panel] { panel.RequestQuit(); });
      std::cout << "sorcom panel: " << panel.Url() << std::endl;
      std::cerr << "sorcom panel: Ctrl-C or the page's Quit ends it" << std::endl;
      sorcom_panel::Opener opener(directory);
      if (!a->no_open && HaveDesktop()) {
        try {
          opener.WriteFile(panel.Url(), panel.port());
          if (!opener.Open())
            std::cerr << "sorcom: could not start xdg-open; open the address above in a browser\n";
        } catch (const std::exception& e) {
          std::cerr << "sorcom: " << e.what() << "; open the address above in a browser\n";
        }
      }
      panel.Serve();
      Interrupts::SetEndRequest(nullptr);
      std::cerr << "sorcom panel: ended" << std::endl;
      return kExitOk;
    };
  });
}

}  // namespace sorcom_tool
