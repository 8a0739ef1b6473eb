/*
 * Gives tests the POSIX answers to platform questions: a bare line feed ends lines, slashed paths
 * and console names pass unchanged, and the root is a single slash.
 */
#include "support/e2e_platform.h"

namespace testing_support {

std::string lineEnd() { return "\n"; }

std::string testDataPath(const std::string& name) { return QORVIT_TEST_DATA "/" + name; }

std::string nativePath(const std::string& slashed) { return slashed; }

std::string programFileName() { return "qorvit"; }

std::string shownOnConsole(const std::string& name) { return name; }

std::string rootDirectory() { return "/"; }

std::string rootDirectoryPrefix() { return "/"; }

std::size_t pathLimit() { return 4096; }

}  // namespace testing_support
