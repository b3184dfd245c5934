/*
 * Reads a Moodle XML question bank into a Bank. ParseXml first builds the whole document as a Node
 * tree with limited nesting depth. ReadMoodleXml then goes through the question elements under
 * quiz in file order: a category entry sets the category for the questions after it, and every
 * other entry goes to a fresh QuestionReader that fills one BankQuestion according to its type.
 * Pictures found along the way are decoded from base64 into bank.files under keys that begin with
 * the question's number, and the question or its items refer to them by those keys.
 */
#include "apperror.h"
#include "bank.h"
#include "htmltext.h"

#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <memory>

namespace {

// Moodle writes its elements some six deep; the texts' HTML is character data.
constexpr std::size_t MaxDepth = 64;

// The document as a tree: the bank is small, and its questions are read out of order (a text's
// pictures stand after it).
struct Node {
    // The element's local name, without a namespace prefix.
    QString name;
    QXmlStreamAttributes attributes;
    // All character data directly inside this element, joined together, including blanks between
    // its children.
    QString text;
    // Children in document order, owned by this node.
    std::vector<std::unique_ptr<Node>> children;

    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // Freed node by node, not down the stack, however deep the tree.
    ~Node() {
        // Works from a list of pending nodes. Each node's children are moved onto the list before
        // the node is freed, so no destructor recurses more than one level.
        std::vector<std::unique_ptr<Node>> pending = std::move(children);
        while (!pending.empty()) {
            std::unique_ptr<Node> node = std::move(pending.back());
            pending.pop_back();
            for (auto& child : node->children)
                pending.push_back(std::move(child));
            node->children.clear();
        }
    }

    // Returns the first child with this name, or nullptr. Children below returns every match in
    // document order.
    const Node* Child(QLatin1String childName) const {
        for (const auto& child : children) {
            if (child->name == childName)
                return child.get();
        }
        return nullptr;
    }
    std::vector<const Node*> Children(QLatin1String childName) const {
        std::vector<const Node*> found;
        for (const auto& child : children) {
            if (child->name == childName)
                found.push_back(child.get());
        }
        return found;
    }
    // Gives an empty string when the attribute is absent.
    QString Attribute(QLatin1String attribute) const { return attributes.value(attribute).toString(); }
    // The text of the <text> child, as Moodle keeps most texts.
    QString TextChild() const {
        const Node* child = Child(QLatin1String("text"));
        return child ? child->text : QString();
    }
};

// The root is an extra node above the document element, so quiz is looked up as the root's child.
// The vector open holds the chain of elements not yet closed, with the root at the bottom.
std::unique_ptr<Node> ParseXml(const QByteArray& content) {
    QXmlStreamReader xml(content);
    auto root = std::make_unique<Node>();
    std::vector<Node*> open{root.get()};
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            // The count includes the root, so 64 levels of elements are accepted and the error
            // comes at the start of the 65th.
            if (open.size() > MaxDepth)
                throw AppError("Moodle XML, строка " + Utf8Text::Number(xml.lineNumber()) +
                               ": глубина вложенности элементов больше " + Utf8Text::Number(MaxDepth) +
                               ": это не банк вопросов Moodle");
            auto node = std::make_unique<Node>();
            node->name = xml.name().toString();
            node->attributes = xml.attributes();
            Node* raw = node.get();
            open.back()->children.push_back(std::move(node));
            open.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // Character data can arrive in several pieces for one element, so each piece is
            // appended.
            open.back()->text += xml.text();
            break;
        default:
            break;
        }
    }
    // Reader errors, including a document that ends early, are checked only after the loop. The
    // partial tree is freed when the exception leaves.
    if (xml.hasError())
        throw AppError("Moodle XML, строка " + Utf8Text::Number(xml.lineNumber()) + ": " + xml.errorString());
    return root;
}

// A missing or non-numeric fraction reads as 0, which counts as not right in every comparison
// here.
double Fraction(const Node& answer) {
    return answer.Attribute(QLatin1String("fraction")).toDouble();
}

// A missing element is false. Only "true" or "1", trimmed and in any case, is true.
bool IsTrue(const Node* node) {
    if (!node)
        return false;
    const QString value = node->text.trimmed().toLower();
    return value == QLatin1String("true") || value == QLatin1String("1");
}

// Fills one BankQuestion from one question element and stores its pictures in the bank as it
// reads. Read moves the question out, so each reader serves one call.
class QuestionReader {
  public:
    QuestionReader(const Node& node, int number, Bank& bank) : m_node(node), m_number(number), m_bank(bank) {
        if (const Node* name = node.Child(QLatin1String("name")))
            m_question.name = OneLine(PlainLines(name->TextChild()));
    }

    // Unknown types return at once, before the question text is read, so no pictures are stored
    // for them. Numerical can mark the question NotCarried by itself, and then the text is skipped
    // as well.
    BankQuestion Read(const QString& type) {
        if (type == QLatin1String("multichoice"))
            Choice();
        else if (type == QLatin1String("truefalse"))
            TrueFalse();
        else if (type == QLatin1String("shortanswer"))
            ShortAnswer();
        else if (type == QLatin1String("numerical"))
            Numerical();
        else if (type == QLatin1String("matching"))
            Matching();
        else if (type == QLatin1String("ordering"))
            Ordering();
        else
            return BankQuestion::NotCarried(m_question.name, WhyNot(type));
        if (m_question.kind != BankQuestion::Kind::NotCarried)
            QuestionText();
        return std::move(m_question);
    }

  private:
    static QString WhyNot(const QString& type) {
        if (type == QLatin1String("essay"))
            return "эссе: ответ проверяет преподаватель";
        if (type.startsWith(QLatin1String("calculated")))
            return "вычисляемый вопрос: числа в нём меняются при каждом показе";
        if (type == QLatin1String("multianswer"))
            return "вопрос с вложенными ответами (cloze): в одном вопросе несколько ответов";
        if (type == QLatin1String("description"))
            return "описание без вопроса: отвечать не на что";
        if (type == QLatin1String("random") || type == QLatin1String("randomsamatch"))
            return "случайный вопрос из категории: самого вопроса в файле нет";
        if (type.startsWith(QLatin1String("dd")) || type == QLatin1String("gapselect"))
            return "перетаскивание и выбор пропусков станция не показывает";
        return "вид вопроса «" + type + "» станция не показывает";
    }

    void Note(const QString& note) { m_question.notes << note; }

    // The lines of a text element and the keys of the pictures it shows, found among its <file>s.
    PlainText Rich(const Node& holder) {
        const QString format = holder.Attribute(QLatin1String("format"));
        const QString text = holder.TextChild();
        PlainText rich;
        if (format == QLatin1String("plain_text") || format == QLatin1String("markdown")) {
            rich.lines = PlainLines(text);
            return rich;
        }
        rich = HtmlToPlain(format == QLatin1String("moodle_auto_format") ? QString(text).replace('\n', "<br>")
                                                                         : text);
        QStringList keys;
        for (const QString& source : rich.pictures) {
            const QString key = Picture(holder, source);
            if (!key.isEmpty())
                keys << key;
        }
        rich.pictures = keys;
        return rich;
    }

    // The key of an embedded picture in the bank's files; empty, with a note, when it is not embedded.
    QString Picture(const Node& holder, const QString& source) {
        static const QLatin1String pluginFile("@@PLUGINFILE@@/");
        static const QLatin1String dataUri("data:image/");
        // Keys are the question's number and the picture's name: names repeat from question to question.
        if (source.startsWith(dataUri) && source.contains(QLatin1String(";base64,"))) {
            const QString key =
                QString::number(m_number) + "/data:image " + QString::number(m_bank.files.size());
            // section(',', 1) takes the base64 data that follows the first comma.
            m_bank.files[key] = QByteArray::fromBase64(source.section(',', 1).toLatin1());
            return key;
        }
        if (source.startsWith(pluginFile)) {
            // "@@PLUGINFILE@@/my%20pic.png" gives the name "my pic.png" and the key "3/my pic.png"
            // for question 3.
            const QString name = QUrl::fromPercentEncoding(source.mid(pluginFile.size()).toUtf8());
            const QString key = QString::number(m_number) + '/' + name;
            for (const Node* file : holder.Children(QLatin1String("file"))) {
                const QString path =
                    file->Attribute(QLatin1String("path")) + file->Attribute(QLatin1String("name"));
                // A file matches by its name alone or by its path joined with its name, so the
                // path "/" with the name "a.png" matches "a.png".
                if (file->Attribute(QLatin1String("name")) == name || path == '/' + name) {
                    m_bank.files[key] = QByteArray::fromBase64(file->text.toLatin1());
                    return key;
                }
            }
            Note("рисунка «" + name + "» нет в файле, он не перенесён");
            return QString();
        }
        Note("рисунок по ссылке «" + source + "» не встроен в файл, он не перенесён");
        return QString();
    }

    // Only the first picture of the text becomes the question's picture, and a note counts the
    // rest. The older image and image_base64 pair is used only when the text gave no picture.
    void QuestionText() {
        if (const Node* holder = m_node.Child(QLatin1String("questiontext"))) {
            const PlainText rich = Rich(*holder);
            m_question.text = rich.lines;
            if (!rich.pictures.isEmpty())
                m_question.picture = rich.pictures.front();
            if (rich.pictures.size() > 1)
                Note("у вопроса один рисунок: перенесён первый из " + QString::number(rich.pictures.size()));
        }
        // The older form: the picture's name and its bytes beside the text.
        const Node* image = m_node.Child(QLatin1String("image"));
        const Node* base64 = m_node.Child(QLatin1String("image_base64"));
        if (m_question.picture.isEmpty() && image && base64 && !base64->text.trimmed().isEmpty()) {
            const QString key = QString::number(m_number) + '/' + image->text.trimmed();
            m_bank.files[key] = QByteArray::fromBase64(base64->text.toLatin1());
            m_question.picture = key;
        }
    }

    // An answer or an item is a text or a picture, not both.
    BankItem Item(const Node& holder) {
        const PlainText rich = Rich(holder);
        BankItem item{OneLine(rich.lines), QString()};
        if (item.text.isEmpty() && !rich.pictures.isEmpty())
            item.picture = rich.pictures.front();
        else if (!rich.pictures.isEmpty())
            Note("рисунок в ответе «" + item.text + "» не перенесён: ответ — либо текст, либо рисунок");
        return item;
    }

    std::vector<const Node*> Answers() const { return m_node.Children(QLatin1String("answer")); }

    // best starts at 0, so when every fraction is negative no answer is right. In single choice,
    // fractions 100, 50 and -25 give right, wrong with a note, and wrong. In multiple choice,
    // fractions 50, 50 and -100 give right, right and wrong. items and right grow together, so
    // their indexes stay paired.
    void Choice() {
        const bool single = IsTrue(m_node.Child(QLatin1String("single")));
        const std::vector<const Node*> answers = Answers();
        double best = 0;
        for (const Node* answer : answers)
            best = std::max(best, Fraction(*answer));
        for (const Node* answer : answers) {
            const double fraction = Fraction(*answer);
            BankItem item = Item(*answer);
            // One answer is ticked in a single choice: one that earns less than the best is wrong here.
            const bool right = fraction > 0 && (!single || fraction >= best);
            if (single && fraction > 0 && !right)
                Note("частичный балл ответа «" + item.text + "» не переносится: этот ответ неверен");
            m_question.items.push_back(std::move(item));
            m_question.right.push_back(right);
        }
        m_question.kind = BankQuestion::Kind::Choice;
    }

    // Each answer becomes a fixed label chosen by whether its text is "true", and it is right when
    // its fraction is positive. Answers keep their file order.
    void TrueFalse() {
        for (const Node* answer : Answers()) {
            const bool isTrue = answer->TextChild().trimmed().toLower() == QLatin1String("true");
            m_question.items.push_back(BankItem{isTrue ? "Верно" : "Неверно", QString()});
            m_question.right.push_back(Fraction(*answer) > 0);
        }
        m_question.kind = BankQuestion::Kind::Choice;
    }

    // The accepted answers, the best first.
    void Accepted(const std::vector<const Node*>& answers) {
        std::vector<const Node*> accepted;
        std::copy_if(answers.begin(), answers.end(), std::back_inserter(accepted),
                     [](const Node* answer) { return Fraction(*answer) > 0; });
        std::stable_sort(accepted.begin(), accepted.end(),
                         [](const Node* a, const Node* b) { return Fraction(*a) > Fraction(*b); });
        for (const Node* answer : accepted)
            m_question.accepted << OneLine(PlainLines(answer->TextChild()));
        m_question.kind = BankQuestion::Kind::Typed;
    }

    void ShortAnswer() {
        m_question.caseMatters = IsTrue(m_node.Child(QLatin1String("usecase")));
        Accepted(Answers());
    }

    // A number is carried as a typed answer when it must be given exactly.
    void Numerical() {
        for (const Node* answer : Answers()) {
            const Node* tolerance = answer->Child(QLatin1String("tolerance"));
            if (Fraction(*answer) > 0 && tolerance && tolerance->text.trimmed().toDouble() != 0) {
                m_question.kind = BankQuestion::Kind::NotCarried;
                m_question.whyNotCarried = "числовой ответ с допуском: сервер сравнивает ответ как текст";
                return;
            }
        }
        Accepted(Answers());
        m_question.numeric = true;
        if (m_node.Child(QLatin1String("units")))
            Note("единицы измерения не переносятся: ответ — одно число");
    }

    // Each subquestion's text or picture is paired with its answer's text flattened to one line. A
    // missing answer gives an empty string.
    void Matching() {
        for (const Node* sub : m_node.Children(QLatin1String("subquestion"))) {
            const Node* answer = sub->Child(QLatin1String("answer"));
            m_question.AddPair(Item(*sub), answer ? OneLine(PlainLines(answer->TextChild())) : QString());
        }
        m_question.kind = BankQuestion::Kind::Matching;
    }

    // Answers are placed in increasing order of their fraction attribute, and ties keep file
    // order.
    void Ordering() {
        std::vector<const Node*> answers = Answers();
        std::stable_sort(answers.begin(), answers.end(),
                         [](const Node* a, const Node* b) { return Fraction(*a) < Fraction(*b); });
        for (const Node* answer : answers)
            m_question.items.push_back(Item(*answer));
        m_question.kind = BankQuestion::Kind::Ordering;
    }

    const Node& m_node;
    int m_number;
    Bank& m_bank;
    // The question being filled. Each reading method sets its kind at the end.
    BankQuestion m_question;
};

} // namespace

// Throws when there is no quiz element. A category stays in force until the next category entry,
// and a category entry without a category child passes an empty path to CategoryName.
Bank ReadMoodleXml(const QByteArray& content) {
    const std::unique_ptr<Node> root = ParseXml(content);
    const Node* quiz = root->Child(QLatin1String("quiz"));
    if (!quiz)
        throw AppError("Moodle XML: нет элемента <quiz>");
    Bank bank;
    QString category;
    for (const Node* node : quiz->Children(QLatin1String("question"))) {
        const QString type = node->Attribute(QLatin1String("type"));
        if (type == QLatin1String("category")) {
            const Node* path = node->Child(QLatin1String("category"));
            category = CategoryName(path ? path->TextChild() : QString());
            continue;
        }
        // Category entries get no number, so the first real question is 1. Its picture keys begin
        // with "1/".
        const int number = static_cast<int>(bank.questions.size()) + 1;
        BankQuestion question = QuestionReader(*node, number, bank).Read(type);
        question.category = category;
        bank.questions.push_back(std::move(question));
    }
    return bank;
}
