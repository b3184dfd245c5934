#pragma once

#include "teststore.h"

#include <string>
#include <vector>

/// Puts a picture file beside a test as GIF and returns the name the test refers to it by. A GIF
/// already beside the test is taken as it is; any other file is written there under a name of ASCII
/// letters made from its own ("Карта мира.png" becomes karta_mira.gif), converted when it is not a GIF,
/// with a number added when another picture has that name. The same picture placed twice is one file.
/// Throws AppError naming the file when it is no picture or cannot be read or written.
std::string PlacePicture(const std::string& storedTestPath, const std::string& storedSource);

/// The pictures a test names, as paths beside the test at storedTestPath, in the order of the test.
std::vector<std::string> PicturePaths(const TestSlot& test, const std::string& storedTestPath);
