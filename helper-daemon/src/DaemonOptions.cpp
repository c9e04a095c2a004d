/*
 * Turns the command line into DaemonOptions, or returns nothing and sets the error text at the
 * first bad argument. Options are read left to right, and a repeated one replaces the earlier
 * value, except --allow-exe, which collects. The installed application is allowed only when no
 * --allow-exe was given.
 */
#include "HelperDaemon/DaemonOptions.hpp"

namespace HelperDaemon {

std::optional<DaemonOptions> parseDaemonOptions(const std::vector<std::string>& arguments, std::string& error,
                                                const std::filesystem::path& installedApplication) {
    DaemonOptions options;
    bool customAllowList = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--trusted-paths") {
            options.printTrustedPaths = true;
            continue;
        }
        // Every option from here on takes a value, so --trusted-paths had to be handled before
        // this check.
        if (i + 1 >= arguments.size()) {
            error = option.rfind("--", 0) == 0 ? "missing value for " + option : "unexpected argument " + option;
            return std::nullopt;
        }
        const std::string& value = arguments[++i];
        if (value.empty()) {
            error = "empty value for " + option;
            return std::nullopt;
        }
        if (option == "--listen") {
            options.listenPath = value;
        } else if (option == "--state-dir") {
            options.stateDirectory = value;
        } else if (option == "--smc") {
            if (value.rfind("sim:", 0) != 0 && value.rfind("sysfs:", 0) != 0) {
                error = "--smc takes sim:FILE or sysfs:ROOT";
                return std::nullopt;
            }
            options.smc = value;
        } else if (option == "--allow-exe") {
            // The first --allow-exe empties the list and later ones add to it: "--allow-exe /a
            // --allow-exe /b" allows /a and /b.
            if (!customAllowList) options.allowedExecutables.clear();
            customAllowList = true;
            options.allowedExecutables.emplace_back(value);
        } else if (option == "--group") {
            options.helperGroup = value;
        } else {
            error = "unknown option " + option;
            return std::nullopt;
        }
    }
    if (!customAllowList) options.allowedExecutables = {installedApplication};
    return options;
}

}  // namespace HelperDaemon
