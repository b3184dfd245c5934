#include "questionpreview.h"

#include "apperror.h"
#include "designlayout.h"
#include "question.h"
#include "questionview.h"
#include "sentquestion.h"
#include "storedpath.h"
#include "teststore.h"
#include "wirecontract.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <numeric>

QuestionPreview::QuestionPreview(QWidget* parent, const client::TSettings& settings) : QWidget(parent) {
    client::SetDesignFont(this, client::DesignFont(font()));
    // A station of the designed size, however large the preview.
    client::ScalePicturesWithDesign(this);
    Question = new client::QuestionView(this);
    Question->Build(settings);
    Clear();
}

void QuestionPreview::SetPictureDirectory(const QString& dir) {
    m_pictureDirectory =
        dir.isEmpty() ? std::string() : NativeToStored(QFileInfo(dir).absoluteFilePath().toStdString());
}

void QuestionPreview::Show(const TestSlot& test, int question) {
    Clear();
    if (question < 1 || question > test.QuestionCount || question >= static_cast<int>(test.Questions.size()))
        return;
    // The wire names each picture by the directory of the test's file.
    TestSlot located;
    located.TestPath = m_pictureDirectory.empty() ? test.TestPath : m_pictureDirectory + '\\';
    TItemOrder naturalOrder;
    std::iota(naturalOrder.begin(), naturalOrder.end(), 0);
    std::string message =
        ComposeQuestionMessage(located, test.Questions[static_cast<std::size_t>(question)], naturalOrder);
    // The station reads the line without its end.
    message.resize(message.size() - std::char_traits<char>::length(Wire::LineEnd));

    client::TQuestion shown;
    std::vector<std::string> pictureNames;
    try {
        client::ParseQuestion(message, shown, pictureNames);
    } catch (const AppError&) {
        return;
    }
    client::QuestionPictures pictures;
    for (std::size_t i = 0; i < pictureNames.size(); ++i) {
        std::string bytes;
        if (ReadFileBytes(pictureNames[i], bytes))
            pictures[i + 1] = client::DecodePicture(QByteArray::fromStdString(bytes));
    }

    // The station's controls take the focus as a question shows; in an editor it stays with the teacher.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    Question->ShowPanels(true);
    Question->Show(shown, pictures);
    if (focused && !isAncestorOf(focused))
        focused->setFocus();
}

void QuestionPreview::Clear() {
    Question->Clear();
    Question->ShowPanels(false);
}

QSize QuestionPreview::sizeHint() const {
    return client::QuestionArea.size();
}

void QuestionPreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Rescale();
}

void QuestionPreview::Rescale() {
    // The question's area of the station's window, as large as the preview allows, in its middle.
    const QRect area = client::QuestionArea;
    const double factor =
        std::min(static_cast<double>(width()) / area.width(), static_cast<double>(height()) / area.height());
    if (factor <= 0)
        return;
    const QPointF middle((width() - area.width() * factor) / 2, (height() - area.height() * factor) / 2);
    const QPoint origin = (middle - QPointF(area.topLeft()) * factor).toPoint();
    client::ScaleDesign(this, factor, origin, 1.0);
    Question->Rewrap();
}
