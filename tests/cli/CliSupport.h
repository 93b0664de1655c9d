// SPDX-License-Identifier: GPL-3.0-or-later
// Running the built movelta-cli from the tests, with a settings folder of its own.
#pragma once

#include "TestSupport.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace clitest {

// Runs movelta-cli with the arguments; the settings store lives in a fresh folder per test program.
testsupport::RunResult Cli(const std::vector<std::string>& args);
// Starts movelta-cli without waiting; its standard error goes to errFile, its standard output to outFd
// (nowhere when -1). The process id, or -1.
pid_t Start(const std::vector<std::string>& args, const std::string& errFile, int outFd = -1);

}  // namespace clitest
