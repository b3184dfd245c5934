/*
 * Builds the question page at its design positions: the question's text in a scroll area, the
 * answer pool in a group box, the question's picture, the echoed answer, a reset button and a
 * full-size picture view over the question area. Build has to follow construction: it sets fonts
 * and colours from the settings, builds the pool and then connects every PictureBox among the
 * children to the picture view. Show fills the text and picture and hands the question to the
 * pool, and Clear empties them again. DecodePicture turns fetched bytes into images with a bound
 * on their size.
 */
#include "questionview.h"

#include "cp1251.h"
#include "designlayout.h"
#include "picturefit.h"
#include "pictureview.h"
#include "poolwidgets.h"

#include <QApplication>
#include <QBuffer>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>

namespace client {

namespace {

QString Tr(const char* utf8) {
    return QString::fromUtf8(utf8);
}

/// A font of the settings: no style, the platform's face and height unless the settings name them.
QFont SettingsFont(const std::string& face, int32_t points) {
    QFont font;
    // Every style flag is cleared, so the font starts plain whatever the default font carries.
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    // An empty face or a size of zero or less keeps the platform default; the face is stored as
    // CP1251.
    if (!face.empty())
        font.setFamily(Cp1251ToQString(face));
    if (points > 0)
        font.setPointSize(points);
    return font;
}

} // namespace

namespace {

QImage ReadBounded(const QByteArray& bytes, const QByteArray& format) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // The size is read from the header, before a pixel is decoded.
    const QSize size = reader.size();
    // An unreadable header or more than MaxDecodedPixels pixels gives a null image, which a
    // PictureBox shows as missing; the product is taken in 64 bits so that large sides cannot
    // overflow.
    if (!size.isValid() || qint64{size.width()} * size.height() > MaxDecodedPixels)
        return QImage();
    // A picture larger than a KeptSide square is decoded straight at the smaller size, its
    // proportions kept; a smaller one is read as it is.
    const QSize kept = pictures::Fitted(size, QSize(KeptSide, KeptSide));
    if (kept != size)
        reader.setScaledSize(kept);
    return reader.read();
}

} // namespace

QImage DecodePicture(const QByteArray& bytes) {
    // GIF is tried first; if that fails, an empty format lets the reader find the format from the
    // data.
    QImage picture = ReadBounded(bytes, "gif");
    return picture.isNull() ? ReadBounded(bytes, QByteArray()) : picture;
}

QuestionView::QuestionView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("QuestionView"));
    SetDesignPane(this);
    const QFont designFont = font();
    QuestionScroll = Place(new QScrollArea(this), "QuestionScroll", QRect(16, 34, 769, 73), false);
    QuestionScroll->setFrameShape(QFrame::Box);
    QuestionScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QuestionScroll->setFocusPolicy(Qt::NoFocus); // the keyboard goes to the answer's controls
    // With the widget resizable and word wrap on, the text takes the viewport's width and only
    // scrolls down.
    QuestionScroll->setWidgetResizable(true);
    QuestionText = new QLabel;
    QuestionText->setObjectName(QStringLiteral("QuestionText"));
    QuestionText->setWordWrap(true);
    QuestionScroll->setWidget(QuestionText);
    QuestionText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetDesignFont(QuestionText, Sized(designFont, 13), true);
    SetColors(QuestionText, 0xFFFFFF, 0);
    GroupBox1 =
        Place(new QGroupBox(Tr("Варианты ответа"), this), "GroupBox1", QRect(16, 112, 481, 393), false);
    Pool = new AnswerPool(GroupBox1);
    GroupBox2 = Place(new QGroupBox(Tr("Рисунок"), this), "GroupBox2", QRect(520, 112, 265, 273), false);
    // Tag 0: the question's own picture is not one of the item rows.
    Image1 = Place(new PictureBox(0, GroupBox2), "Image1", QRect(10, 16, 250, 250), true);
    Label9 = FittedLabel(this, "Label9", Tr("Ваш ответ :"), QRect(528, 400, 73, 16), Sized(designFont, 13));
    Label8 = Place(new QLabel(this), "Label8", QRect(608, 402, 178, 13), true);
    Button4 = Place(new QPushButton(Tr("Сбросить ответ"), this), "Button4", QRect(520, 432, 265, 33), false);

    FullPicture = Place(new PictureView(this), "FullPicture", QuestionArea, false);
    // The keyboard has the answer's controls: Page Up and Page Down scroll the question's text.
    for (const auto& [key, step] : {std::pair{Qt::Key_PageUp, QAbstractSlider::SliderPageStepSub},
                                    std::pair{Qt::Key_PageDown, QAbstractSlider::SliderPageStepAdd}}) {
        auto* page = new QShortcut(QKeySequence(key), this);
        // The shortcut works only while the focus is inside this view.
        page->setContext(Qt::WidgetWithChildrenShortcut);
        connect(page, &QShortcut::activated, QuestionScroll,
                [this, action = step] { QuestionScroll->verticalScrollBar()->triggerAction(action); });
    }
    auto* view = new QShortcut(QKeySequence(Qt::Key_F3), this);
    view->setContext(Qt::WidgetWithChildrenShortcut);
    connect(view, &QShortcut::activated, this, &QuestionView::ViewFocusedPicture);

    connect(Button4, &QPushButton::clicked, Pool, &AnswerPool::Button4Click);
    connect(Pool, &AnswerPool::EchoChanged, Label8,
            [this](const QString& echo) { SetFittedText(Label8, echo); });
}

void QuestionView::Build(const TSettings& settings) {
    m_textFont = SettingsFont(settings.TextFontName, settings.TextFontSize);
    m_varsFont = SettingsFont(settings.VarsFontName, settings.VarsFontSize);
    Pool->Build(m_varsFont, settings.VarsBgColor, settings.VarsColor);
    // The question's own picture and a matching's items do nothing else on a click.
    QList<PictureBox*> viewedOnClick{Image1};
    for (int i = 1; i <= Limits::MaxItems; ++i)
        viewedOnClick << Pool->Matching->LeftImages[i] << Pool->Matching->RightImages[i];
    // The search runs after the pool's Build, so it finds the boxes that exist at that point; a
    // magnifier click on any of them opens the full view.
    for (PictureBox* box : findChildren<PictureBox*>()) {
        connect(box, &PictureBox::ViewRequested, FullPicture, &PictureView::Open);
        if (viewedOnClick.contains(box))
            connect(box, &PictureBox::clicked, FullPicture,
                    [this, box] { FullPicture->Open(box->Picture()); });
    }
    // Tab goes from the typed answer's continue edit to the reset button.
    setTabOrder(Pool->Typed->ContinueEdit, Button4);
    SetDesignFont(QuestionText, m_textFont, true);
    SetColors(QuestionText, settings.TextBgColor, settings.TextColor);
}

void QuestionView::Show(const TQuestion& question, const QuestionPictures& pictures) {
    Button4->setEnabled(true);
    Button4->show();
    QuestionText->clear();

    // The pool is told 1 when the question has a picture, stored at index 1, and 0 when it has
    // none.
    int picture = 0;
    if (question.HasPicture) {
        picture = 1;
        Image1->SetPicture(pictures[1]);
    }
    std::string lines;
    // The lines are joined as they are, with no break added between them.
    for (const std::string& line : question.TextLines)
        lines += line;
    QuestionText->setText(Shown(lines));
    // Every new question starts scrolled to the top.
    QuestionScroll->verticalScrollBar()->setValue(0);
    Pool->Show(question, pictures, picture);
}

void QuestionView::ViewFocusedPicture() {
    // F3 toggles: pressed while the view is open, it closes it.
    if (FullPicture->isVisible()) {
        FullPicture->Close();
        return;
    }
    const auto* focused = qobject_cast<const PictureBox*>(QApplication::focusWidget());
    // The focused picture box is shown if it holds a picture, otherwise the question's own; Open
    // does nothing with a null image, so F3 then has no effect.
    FullPicture->Open(focused && !focused->Picture().isNull() ? focused->Picture() : Image1->Picture());
}

void QuestionView::Clear() {
    // Closing the view first lets it hand the focus back before the pool's controls are cleared.
    FullPicture->Close();
    Image1->Clear();
    SetFittedText(Label8, QString());
    Pool->Clear();
}

void QuestionView::ShowPanels(bool visible) {
    SetVisible({GroupBox1, GroupBox2, QuestionScroll, QuestionText, Button4, Label9}, visible);
}

void QuestionView::Rewrap() {
    Pool->Rewrap();
}

} // namespace client
