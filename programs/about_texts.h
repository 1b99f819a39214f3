// What --version prints and where --help says to report bugs: the
// ordinary manners of a command-line tool, beside the DOS programs' own
// usage texts. The programs and the two tools answer alike.
#pragma once

#include <string>
#include <string_view>

namespace programs {

// What --version prints, as GNU tools print it.
inline std::string VersionText(std::string_view name, std::string_view version) {
  return std::string(name) + " (bmn-tools) " + std::string(version) +
         "\n"
         "Copyright (C) 2026 bmn-tools maintainers\n"
         "License MIT: <https://opensource.org/licenses/MIT>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

// The last lines of --help: where to report bugs.
inline constexpr std::string_view kReportBugs =
    "\nReport bugs to: <maintainers@users.noreply.c-seed-d1b80bea.example>\n"
    "bmn-tools home page: <https://c-seed-d1b80bea.example/bmn-tools>\n";

}  // namespace programs
