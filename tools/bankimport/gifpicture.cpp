/*
 * Makes the GIF files the stations show, either by passing a GIF through untouched or by encoding
 * any other image Qt can read. GifFromImage first flattens the image to an 8-bit palette
 * (Indexed), then drives giflib's encoder, whose output function Append collects the bytes in a
 * QByteArray. Errors reported by giflib become AppError through Check and Fail.
 */
#include "gifpicture.h"

#include "apperror.h"

#include <QImage>
#include <QPainter>

#include <gif_lib.h>

#include <memory>
#include <vector>

namespace {

// giflib's output callback: UserData is the QByteArray handed to EGifOpen, and returning the full
// length tells giflib the write succeeded.
int Append(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

[[noreturn]] void Fail(int error) {
    throw AppError("не удаётся записать GIF: " + Utf8Text::FromUtf8(GifErrorString(error)));
}

void Check(GifFileType* gif, int result) {
    if (result == GIF_ERROR)
        Fail(gif->Error);
}

// Indexed colours over white, with a colour table whose size is a power of two, as GIF needs.
QImage Indexed(const QImage& image) {
    // Painting onto an opaque white canvas is what lays transparent parts on white.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    QImage indexed = flat.convertToFormat(QImage::Format_Indexed8);
    QList<QRgb> colours = indexed.colorTable();
    // The table is padded with white up to a power of two, at least 2, because GifMakeMapObject
    // rejects other sizes; 5 colours become 8, and 1 colour becomes 2.
    qsizetype size = 2;
    while (size < colours.size())
        size *= 2;
    colours.resize(size, qRgb(255, 255, 255));
    indexed.setColorTable(colours);
    return indexed;
}

} // namespace

QByteArray GifFromImage(const QImage& image) {
    // GIF stores width and height in 16 bits, so larger images cannot be described.
    if (image.isNull() || image.width() > 0xFFFF || image.height() > 0xFFFF)
        throw AppError("не удаётся записать GIF: пустое или слишком большое изображение");
    const QImage indexed = Indexed(image);
    std::vector<GifColorType> palette;
    for (const QRgb colour : indexed.colorTable())
        palette.push_back(GifColorType{static_cast<GifByteType>(qRed(colour)),
                                       static_cast<GifByteType>(qGreen(colour)),
                                       static_cast<GifByteType>(qBlue(colour))});
    // The colour map belongs to the unique_ptr, so it is freed on every path, throwing ones
    // included.
    const std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(
        GifMakeMapObject(static_cast<int>(palette.size()), palette.data()), GifFreeMapObject);
    if (!map)
        Fail(E_GIF_ERR_NOT_ENOUGH_MEM);

    QByteArray bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, Append, &error);
    if (!gif)
        Fail(error);
    try {
        Check(gif,
              EGifPutScreenDesc(gif, indexed.width(), indexed.height(), map->BitsPerPixel, 0, map.get()));
        Check(gif, EGifPutImageDesc(gif, 0, 0, indexed.width(), indexed.height(), false, nullptr));
        // An Indexed8 scan line holds one byte per pixel, so exactly width bytes are written per
        // row.
        for (int y = 0; y < indexed.height(); ++y)
            Check(gif,
                  EGifPutLine(gif, const_cast<GifPixelType*>(indexed.constScanLine(y)), indexed.width()));
    } catch (...) {
        // Closing the handle on failure frees giflib's state before the error goes on; its own
        // result is ignored so the first error is the one thrown.
        EGifCloseFile(gif, &error);
        throw;
    }
    if (EGifCloseFile(gif, &error) == GIF_ERROR)
        Fail(error);
    return bytes;
}

QByteArray PictureAsGif(const QByteArray& bytes) {
    // Only the magic is checked: a file that starts like a GIF is returned as it is, so its
    // animation survives.
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return bytes;
    const QImage image = QImage::fromData(bytes);
    return image.isNull() ? QByteArray() : GifFromImage(image);
}
