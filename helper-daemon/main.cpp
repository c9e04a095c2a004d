#include <cstdio>
#include <string>
#include <vector>

#include "HelperDaemon/DaemonOptions.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    auto options = HelperDaemon::parseDaemonOptions(arguments, error);
    if (!options) {
        std::fprintf(stderr,
                     "zelkor-pro-helper: %s\nusage: zelkor-pro-helper [--listen PATH] [--state-dir DIR] "
                     "[--smc sim:FILE|sysfs:ROOT] [--allow-exe PATH]... [--group NAME]\n",
                     error.c_str());
        return 2;
    }
    return HelperDaemon::runDaemon(*options);
}
