/*
 * Keeps each widget's designed geometry and font as dynamic properties and applies them again,
 * scaled, whenever ScaleDesign runs on a root. A widget records a design box or point, a font with
 * an optional zoom, a shrink flag, and the full text it is to fit. ScaleDesign stores the factor
 * on the root and moves, resizes and re-fonts every descendant from those properties. A second
 * pass then shrinks fonts and cuts fitted texts with an ellipsis. That pass must follow the first,
 * because fitting measures the sizes and fonts the first pass sets. Other helpers find the factor
 * by walking up to the nearest parent that holds one.
 */
#include "designlayout.h"

#include "cp1251.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QVariant>
#include <algorithm>
#include <cmath>

namespace client {

namespace {

const char* const BoxKey = "designBox";
const char* const PointKey = "designPoint";
const char* const MaxWidthKey = "designMaxWidth";
const char* const FontKey = "designFont";
const char* const ZoomKey = "designZoom";
const char* const ShrinkKey = "designShrink";
const char* const TextKey = "fittedText";
const char* const WholeKey = "fittedWhole";
const char* const ScaleKey = "designScale";
const char* const PaneKey = "designPane";
const char* const PicturesKey = "designPictures";

constexpr int SmallestPixels = 6;
constexpr int TitleAllowance = 6;

QColor ColorOfWord(int32_t word) {
    // The low byte is red, the next green and the next blue; the top byte is ignored, so 0x0000FF
    // gives pure red.
    return QColor(word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF);
}

int Scaled(int v, double factor) {
    return static_cast<int>(std::lround(v * factor));
}

// Edges are scaled, not sizes, so that controls that touch as designed still touch.
QRect ScaledRect(const QRect& r, double factor) {
    // At factor 1.25, a box at left 10 with width 10 becomes left 13 with right edge 25, and its
    // neighbour at left 20 starts at 25, so they still meet; scaling the width alone would give 13
    // + 13 = 26 and an overlap.
    const int left = Scaled(r.left(), factor);
    const int top = Scaled(r.top(), factor);
    return QRect(left, top, Scaled(r.left() + r.width(), factor) - left,
                 Scaled(r.top() + r.height(), factor) - top);
}

QString WithoutTrailingBlanks(QString text) {
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

/// A line cut until it fits `width` with the ellipsis after it.
QString EndedWithEllipsis(QString line, const QFontMetrics& metrics, int width) {
    // Characters are chopped until the line with the ellipsis fits; if nothing fits, the result is
    // the ellipsis alone.
    while (!line.isEmpty() && metrics.horizontalAdvance(line + Ellipsis()) > width)
        line.chop(1);
    return WithoutTrailingBlanks(line) + Ellipsis();
}

QString CutLines(const QString& text, const QFontMetrics& metrics, int width, int rows) {
    QStringList lines = text.split(QLatin1Char('\n'));
    // When lines are dropped, the last line kept always ends with the ellipsis, even if it fits
    // the width.
    const bool cut = lines.size() > rows;
    if (cut)
        lines.resize(rows);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (cut && i == lines.size() - 1)
            lines[i] = EndedWithEllipsis(lines[i], metrics, width);
        else if (metrics.horizontalAdvance(lines[i]) > width)
            lines[i] = EndedWithEllipsis(lines[i], metrics, width);
    }
    return lines.join(QLatin1Char('\n'));
}

QString CutWrapped(const QString& text, const QFontMetrics& metrics, const QRect& box) {
    const auto fits = [&](const QString& s) {
        // A height of 1 << 20 leaves the wrap unbounded, so the measured height can be compared
        // with the box.
        return metrics.boundingRect(QRect(0, 0, box.width(), 1 << 20), Qt::TextWordWrap, s).height() <=
               box.height();
    };
    const QString trimmed = WithoutTrailingBlanks(text);
    // When the text fits, it is returned as given, trailing blanks included.
    if (fits(trimmed))
        return text;
    // The longest beginning that fits with the ellipsis after it.
    qsizetype low = 0;
    qsizetype high = trimmed.size();
    // This is a binary search over the length of the prefix: low always fits, with 0 (the ellipsis
    // alone) accepted as a fallback. Rounding middle up keeps the loop moving when high is low +
    // 1.
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (fits(WithoutTrailingBlanks(trimmed.left(middle)) + Ellipsis()))
            low = middle;
        else
            high = middle - 1;
    }
    return WithoutTrailingBlanks(trimmed.left(low)) + Ellipsis();
}

void Fit(QLabel* label) {
    const QVariant text = label->property(TextKey);
    if (!text.isValid())
        return;
    const QString full = text.toString();
    const QFontMetrics metrics(label->font());
    QString shown;
    // A label placed at a point is limited only by its scaled maximum width, with every line kept;
    // a word-wrapped label is fitted to its whole rectangle; any other label keeps as many lines
    // as its height holds, at least one.
    if (label->property(PointKey).isValid()) {
        const int limit = Scaled(label->property(MaxWidthKey).toInt(), DesignScaleOf(label));
        shown = CutLines(full, metrics, limit, static_cast<int>(full.count(QLatin1Char('\n'))) + 1);
    } else if (label->wordWrap()) {
        shown = CutWrapped(full, metrics, label->contentsRect());
    } else {
        const QRect box = label->contentsRect();
        shown = CutLines(full, metrics, box.width(), std::max(1, box.height() / metrics.height()));
    }
    label->setText(shown);
    // The tooltip appears only when the text was cut, and shows the whole text, which may differ
    // from the text being fitted.
    label->setToolTip(shown == full ? QString() : label->property(WholeKey).toString());
}

// A word-wrapped label shrinks until its lines fit its height, any other caption until it fits its width.
bool Overflows(const QWidget* w, const QFont& font, const QString& caption, int room) {
    const QFontMetrics metrics(font);
    const auto* label = qobject_cast<const QLabel*>(w);
    if (label && label->wordWrap())
        return metrics.boundingRect(QRect(0, 0, w->width(), 1 << 20), Qt::TextWordWrap, caption).height() >
               w->height();
    return metrics.horizontalAdvance(caption) > room;
}

void Shrink(QWidget* w) {
    const auto* box = qobject_cast<const QGroupBox*>(w);
    const QString caption = (box ? box->title() : static_cast<const QLabel*>(w)->text()).trimmed();
    // A group box's title stands a little inside its frame.
    const int room = box ? w->width() - TitleAllowance : w->width();
    const QVariant designed = w->property(FontKey);
    // Starting from the designed font scaled anew lets a caption grow back when the scale grows;
    // without a designed font, the current font is the start.
    QFont font = designed.isValid() ? ScaledFont(designed.value<QFont>(), DesignScaleOf(w)) : w->font();
    // The font shrinks one pixel at a time and never goes below SmallestPixels.
    while (font.pixelSize() > SmallestPixels && Overflows(w, font, caption, room))
        font.setPixelSize(font.pixelSize() - 1);
    w->setFont(font);
}

// Whether the children of parent are placed from the origin: those of root are, and a pane's are
// placed as its parent's.
bool PlacedFromOrigin(const QWidget* parent, const QWidget* root) {
    // Panes are passed through, so a pane's children are placed as its parent's children are.
    while (parent && parent != root && parent->property(PaneKey).toBool())
        parent = parent->parentWidget();
    return parent == root;
}

} // namespace

QFont DesignFont(QFont base) {
    // The family list falls back to the base family where the first family is absent.
    base.setFamilies({QStringLiteral("MS Sans Serif"), base.family()});
    base.setPixelSize(11);
    return base;
}

QFont Sized(QFont font, int pixels, bool bold, bool italic) {
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

void SetDesignPane(QWidget* pane) {
    pane->setProperty(PaneKey, true);
}

void SetDesignBox(QWidget* w, const QRect& box) {
    w->setProperty(BoxKey, box);
    w->setGeometry(box);
}

QRect DesignBox(const QWidget* w) {
    return w->property(BoxKey).toRect();
}

void MoveToDesignBox(QWidget* w, const QRect& box) {
    w->setProperty(BoxKey, box);
    w->setGeometry(ScaledRect(box, DesignScaleOf(w)));
}

void MoveToDesignPoint(QLabel* label, QPoint at) {
    label->setProperty(PointKey, at);
    label->move(ScaledRect(QRect(at, QSize()), DesignScaleOf(label)).topLeft());
}

int ScaledLength(const QWidget* w, int designLength) {
    return Scaled(designLength, DesignScaleOf(w));
}

int DesignLength(const QWidget* w, int length) {
    return static_cast<int>(std::ceil(length / DesignScaleOf(w)));
}

void SetDesignFont(QWidget* w, const QFont& font, bool zoomed) {
    w->setProperty(FontKey, font);
    w->setProperty(ZoomKey, zoomed);
    w->setFont(font);
}

QLabel* AutoLabel(QWidget* parent, const QString& name, const QString& text, const QPoint& at, int maxWidth,
                  const QFont& font) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // A font that sets nothing leaves the label with its inherited font, which ScaleDesign then
    // does not rescale.
    if (font.resolveMask() != 0)
        SetDesignFont(label, font);
    label->setProperty(PointKey, at);
    label->setProperty(MaxWidthKey, maxWidth);
    // The label is placed unscaled and hidden; ScaleDesign scales its point later.
    label->move(at);
    label->adjustSize();
    label->hide();
    return label;
}

QLabel* FittedLabel(QWidget* parent, const QString& name, const QString& text, const QRect& box,
                    const QFont& font) {
    auto* label = Place(new QLabel(text, parent), name, box, false);
    SetDesignFont(label, font);
    ShrinkToFit(label);
    return label;
}

void ShrinkToFit(QWidget* w) {
    w->setProperty(ShrinkKey, true);
    Shrink(w);
}

void SetFittedText(QLabel* label, const QString& text, const QString& whole) {
    label->setProperty(TextKey, text);
    label->setProperty(WholeKey, whole);
    Fit(label);
    // A label placed at a point is resized to the text left after fitting.
    if (label->property(PointKey).isValid())
        label->adjustSize();
}

void ScaleDesign(QWidget* root, double factor, QPoint origin, double zoom) {
    root->setProperty(ScaleKey, factor);
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (w != root && w->property(PaneKey).toBool())
            w->setGeometry(w->parentWidget()->rect());
        // The origin shift applies only to widgets whose placement counts from the root.
        const QPoint shift = PlacedFromOrigin(w->parentWidget(), root) ? origin : QPoint();
        if (const QVariant box = w->property(BoxKey); box.isValid())
            w->setGeometry(ScaledRect(box.toRect(), factor).translated(shift));
        if (const QVariant at = w->property(PointKey); at.isValid())
            w->move(ScaledRect(QRect(at.toPoint(), QSize()), factor).topLeft() + shift);
        if (const QVariant font = w->property(FontKey); font.isValid())
            w->setFont(
                ScaledFont(font.value<QFont>(), w->property(ZoomKey).toBool() ? factor * zoom : factor));
    }
    // This second pass runs only after every widget has its new geometry and font, since shrinking
    // and fitting measure them.
    for (QWidget* w : widgets) {
        if (w->property(ShrinkKey).toBool())
            Shrink(w);
        auto* label = qobject_cast<QLabel*>(w);
        if (!label)
            continue;
        Fit(label);
        if (label->property(PointKey).isValid())
            label->adjustSize();
    }
}

QString Shown(const std::string& cp1251) {
    QString text = Cp1251ToQString(cp1251);
    // CR LF becomes LF, so the text splits into lines on '\n' when it is fitted.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

void SetVisible(std::initializer_list<QWidget*> widgets, bool visible) {
    for (QWidget* w : widgets)
        w->setVisible(visible);
}

double DesignScaleOf(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (const QVariant factor = w->property(ScaleKey); factor.isValid())
            return factor.toDouble();
    // A widget with no scaled ancestor counts as unscaled.
    return 1.0;
}

void ScalePicturesWithDesign(QWidget* root) {
    root->setProperty(PicturesKey, true);
}

double PictureScaleOf(const QWidget* w) {
    // Pictures follow the design scale only under a root marked by ScalePicturesWithDesign; the
    // factor still comes from the nearest ancestor that holds one.
    for (const QWidget* up = w; up; up = up->parentWidget())
        if (up->property(PicturesKey).toBool())
            return DesignScaleOf(w);
    return 1.0;
}

QString Ellipsis() {
    return QString(QChar(0x2026));
}

QFont ScaledFont(QFont font, double factor) {
    // Pixel sizes are rounded and kept at one pixel at least; point sizes are scaled without
    // rounding; a font with neither is returned as it is.
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, Scaled(font.pixelSize(), factor)));
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

void SetColors(QWidget* w, int32_t background, int32_t text) {
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, ColorOfWord(background));
    palette.setColor(QPalette::WindowText, ColorOfWord(text));
    w->setPalette(palette);
    // The background fill is switched on so that the Window colour is actually painted.
    w->setAutoFillBackground(true);
}

} // namespace client
