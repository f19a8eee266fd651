#pragma once

#include <string>
#include <sys/types.h>

namespace tavrinel {

// The program directory is shared by every operator of the station's group
// (the package makes it root:dialout 2775): a file the tool creates there
// must stay writable for the next operator, whatever the umask of the one
// who happened to create it. Owner and group read and write; others as the
// umask lets them read.
mode_t SharedFileMode();

// Gives a file this process owns the shared mode's group bits when it lacks
// them (a file an older version created under umask 022, say). A file of
// another owner is left as it is: only its owner could change it.
void ShareWithGroup(int descriptor);

// Opens `path` for appending, creating it with the shared mode when it does
// not exist. A symbolic link in the file's place is not followed. Returns
// the descriptor, or -1 with errno set.
int OpenSharedForAppend(const std::string& path);

} // namespace tavrinel
