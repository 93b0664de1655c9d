// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliSupport.h"

#include <fcntl.h>
#include <spawn.h>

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
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

}  // namespace clitest
