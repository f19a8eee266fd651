/*
 * Reads the master code from the program directory's version file, and falls back to the built-in
 * code when the key is missing or empty.
 */
#include "access/master_code.h"

#include "config/startup_config.h"
#include "platform/private_profile.h"
#include "platform/program_directory.h"

namespace tavrinel {

std::string ReadMasterCode(const std::string& programDirectory) {
    const std::string value = ReadProfileString(kVersionSection, kMasterCodeKey, "",
                                                InDirectory(programDirectory, kVersionFileName));
    return value.empty() ? kDefaultMasterCode : value;
}

} // namespace tavrinel
