#pragma once
// The command-line convention of the three programs, as operators and
// scripts expect it: --help and --version print to standard output and
// exit 0; a usage error (an unknown flag, a bad or missing value) prints
// its reason and a pointer to --help on standard error and exits 2, so
// that a wrapper tells a mistyped command from a program that failed (1).
//
//   CLI::App app{"qel-keygen: ...", "qel-keygen"};
//   ...
//   if (const auto exit = qel::apps::parseCommandLine(app, argc, argv)) return *exit;

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <optional>

namespace qel::apps {

inline constexpr int kUsageExit = 2;

// The exit status when the program must stop now (help, version, usage
// error); nothing when it goes on.
inline std::optional<int> parseCommandLine(CLI::App& app, int argc, const char* const* argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      const int status = app.exit(e);  // the help or version text
      std::cout.flush();
      return status;
    }
    const std::string& name = app.get_name();
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", name.c_str(), e.what(),
                 name.c_str());
    return kUsageExit;
  }
  return std::nullopt;
}

}  // namespace qel::apps
