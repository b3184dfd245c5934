#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <map>
#include <vector>

// A question bank as its reader found it, in Unicode, before it becomes a test: what each format
// can say of the four kinds of question, and what its reader had to leave out.

/// An answer or an item: a text, or a picture (a key of Bank::files) when the text is empty.
struct BankItem {
    QString text;
    QString picture;
};

struct BankQuestion {
    enum class Kind { Choice, Typed, Matching, Ordering, NotCarried };

    QString name; // as the bank names it, for the report
    QString category;
    Kind kind = Kind::NotCarried;
    QString whyNotCarried; // for NotCarried: the reason, in Russian
    QStringList text;
    QString picture;
    std::vector<BankItem> items;      // choice variants, ordering items in their right order, left items
    std::vector<bool> right;          // choice: the variants to tick
    std::vector<BankItem> rightItems; // matching
    std::vector<int> match;           // matching: the index in rightItems of each left item's partner
    QStringList accepted;             // typed: every accepted answer, the best first
    bool caseMatters = false;         // typed: the bank tells letter case apart
    bool numeric = false;             // typed: the accepted answers are numbers, to be given exactly
    QStringList notes;                // what the reader left out or changed, in Russian

    /// A pair of a matching question; a right item that several left ones share is listed once, and a
    /// left item with neither text nor picture leaves only an extra right item.
    void AddPair(BankItem left, const QString& right) {
        auto found = std::find_if(rightItems.begin(), rightItems.end(),
                                  [&](const BankItem& item) { return item.text == right; });
        if (found == rightItems.end())
            found = rightItems.insert(rightItems.end(), BankItem{right, QString()});
        if (left.text.isEmpty() && left.picture.isEmpty())
            return;
        match.push_back(static_cast<int>(found - rightItems.begin()));
        items.push_back(std::move(left));
    }

    static BankQuestion NotCarried(QString name, QString why) {
        BankQuestion question;
        question.name = std::move(name);
        question.whyNotCarried = std::move(why);
        return question;
    }
};

struct Bank {
    std::vector<BankQuestion> questions;
    std::map<QString, QByteArray> files; // the pictures the bank holds, by key
};

/// The subject a category path names: its last part, unless that is one of Moodle's own top levels.
inline QString CategoryName(const QString& path) {
    const QString last = path.section('/', -1).trimmed();
    return last.startsWith('$') || last == QLatin1String("top") ? QString() : last;
}

/// Moodle XML. Throws AppError naming the line when the XML is malformed.
Bank ReadMoodleXml(const QByteArray& content);
/// GIFT, already decoded.
Bank ReadGift(const QString& content);
/// Aiken, already decoded.
Bank ReadAiken(const QString& content);
