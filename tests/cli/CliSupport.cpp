// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliSupport.h"

#include <cstdlib>
#include <memory>

namespace clitest {

testsupport::RunResult Cli(const std::vector<std::string>& args)
{
    // One settings folder for the whole test program: never the user's own settings.
    static std::unique_ptr<testsupport::TempDir> config = [] {
        auto dir = std::make_unique<testsupport::TempDir>();
        setenv("XDG_CONFIG_HOME", dir->path().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return dir;
    }();
    std::vector<std::string> argv = {MOVELTA_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::Run(argv);
}

pid_t Start(const std::vector<std::string>& args, const std::string& errFile, int outFd)
{
    Cli({"profiles"});  // the settings folder exists before the child starts
    std::vector<std::string> all = {MOVELTA_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    return testsupport::Spawn(all, errFile, outFd);
}

}  // namespace clitest
