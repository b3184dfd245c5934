#pragma once

#include "picturelibrary.h"
#include "testcheck.h"

#include <QSize>
#include <optional>
#include <string>

/// The width and height a GIF or PNG file gives in its header; none for other bytes.
std::optional<QSize> PictureSizeOf(const std::string& bytes);

/// Warns of every picture of a question that a station draws below half its size, by the station's
/// rule of boxes (pictures::DesignBox): the question's own picture and its items. `directory` is the
/// test's, under which the library holds the pictures by name.
void CheckPictureSizes(const TQuestion& question, int32_t number, const std::string& directory,
                       const PictureLibrary& library, TestCheck& result);
