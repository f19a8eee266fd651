#pragma once

#include <string>

namespace tavrinel {

// The directory that holds Version.ini, Settings.ini, result.txt, the lot
// files and the help file: the directory of the executable, or the directory
// named by the environment variable TAVRINEL_HOME when that is set (an
// installed program's directory is not writable, and tests need their own).
std::string ProgramDirectory();

// `directory` joined with a file name.
std::string InDirectory(const std::string& directory, const std::string& fileName);

} // namespace tavrinel
