#pragma once

#include <string>
#include <vector>

struct ServerConfig;

/// The testings of WORKDIR whose run did not end: a testing file with its run journal still beside it
/// (an ended run removes its journal). The one whose journal was written last comes first, since that
/// is the run the examiner was in when the console or the computer died.
std::vector<std::string> InterruptedTestings(const ServerConfig& config);
