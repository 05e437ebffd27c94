#pragma once
// The socket road, for a session without a usable bus: a lock file and a socket in a private
// folder of the user's runtime folder, with this user's files and peers only.
#include <string>
#include <string_view>
#include <vector>

namespace fw::gtk {

// The frame of a start handed over through our own socket: a 4-byte little-endian length,
// then the encoded texts: the startup id (empty when there is none), the working directory
// and each argument.
std::string encode_start(const std::vector<std::string>& argv, const std::string& cwd, const std::string& startup_id);
// The start in the texts of a frame (without its length); false when they are not one.
bool decode_start(std::string_view body, std::vector<std::string>& argv, std::string& cwd, std::string& startup_id);

}  // namespace fw::gtk
