#pragma once
// Files made by the tools the world makes them with (ffmpeg, oggenc, sox, python's zipfile, zip),
// run at test time; scripts/setup installs them. A tool's own chatter goes to a log beside its
// output, named in the failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace realtools {

// Runs a shell command line; true when it exits 0. `log` takes what it prints.
inline bool Run(const std::string& command, const std::string& log = "/dev/null")
{
    const std::string line = "(" + command + ") >" + log + " 2>&1";
    const int status = std::system(line.c_str());
    EXPECT_EQ(status, 0) << command << " (see " << log << ")";
    return status == 0;
}

}  // namespace realtools
