#include <cstdio>
#include <string>
#include <vector>

#include "HelperDaemon/DaemonOptions.hpp"

// The installed application, set by the build from its install prefix: the one
// program the daemon serves unless told otherwise.
#ifndef ZELKOR_APP_INSTALL_PATH
#error "ZELKOR_APP_INSTALL_PATH must name the installed application"
#endif

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    auto options = HelperDaemon::parseDaemonOptions(arguments, error, ZELKOR_APP_INSTALL_PATH);
    if (!options) {
        std::fprintf(stderr,
                     "zelkor-pro-helper: %s\nusage: zelkor-pro-helper [--listen PATH] [--state-dir DIR] "
                     "[--smc sim:FILE|sysfs:ROOT] [--allow-exe PATH]... [--group NAME] [--trusted-paths]\n",
                     error.c_str());
        return 2;
    }
    if (options->printTrustedPaths) {
        for (const auto& path : options->allowedExecutables) std::printf("%s\n", path.c_str());
        return 0;
    }
    return HelperDaemon::runDaemon(*options);
}
