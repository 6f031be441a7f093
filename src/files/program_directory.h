// The directory of the running executable, where a portable install keeps its files.
#pragma once

#include <string>

namespace quorvel {

// Empty when it cannot be found.
std::string program_directory();

}  // namespace quorvel
