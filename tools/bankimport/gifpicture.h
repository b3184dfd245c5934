#pragma once

#include <QByteArray>

class QImage;

/// The image as a GIF file, the one picture format the stations show. Its own colours are kept when
/// it has at most 256, otherwise Qt reduces them with dithering; transparent parts are laid on white.
/// Throws AppError with giflib's text when encoding fails.
QByteArray GifFromImage(const QImage& image);

/// A picture file as GIF: a GIF stays as it is (its animation too), any other format Qt reads (PNG,
/// JPEG, BMP, ...) is converted. Empty when the bytes are no picture Qt reads.
QByteArray PictureAsGif(const QByteArray& bytes);
