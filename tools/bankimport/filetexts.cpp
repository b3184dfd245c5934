/*
 * Turns an imported question's texts into the Windows-1251 bytes a station gets, and collects what
 * had to change on the way so that Notes can report it. One FileTexts gathers the changes of every
 * text it converts in m_bar and m_missing, so Notes belongs after the last Convert of a question.
 */
#include "filetexts.h"

#include "cp1251.h"

namespace {

// True only when the whole text has a Windows-1251 form; the bytes are thrown away.
bool Encodable(const QString& text) {
    bool ok = true;
    QStringToCp1251(text, &ok);
    return ok;
}

} // namespace

bool LosesLetters(const QString& text) {
    if (Encodable(text))
        return false;
    // Reached only when something is missing, and only a missing letter counts: a missing arrow or
    // dash alone still yields false.
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isLetter(c) && !Encodable(QString::fromUcs4(&c, 1)))
            return true;
    }
    return false;
}

std::string FileTexts::Convert(const QString& text) {
    // A control character means nothing on a station, and the reader would trim it off an end.
    QString carried = text;
    for (QChar& c : carried) {
        if (c.category() == QChar::Other_Control)
            c = ' ';
    }
    carried = carried.simplified();
    if (carried.contains('|')) {
        m_bar = true;
        carried.replace('|', QChar(0x00A6));
    }
    // Most texts leave here; the slower walk below runs only when some character is missing.
    if (Encodable(carried))
        return QStringToCp1251(carried);
    // One '?' for each character, not for each half of a pair of UTF-16 units.
    QString known;
    for (const char32_t c : carried.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        if (Encodable(one)) {
            known += one;
            continue;
        }
        known += '?';
        // Each missing character is listed once, in the order it first appears, however often it
        // occurs.
        if (!m_missing.contains(one))
            m_missing << one;
    }
    return QStringToCp1251(known);
}

void FileTexts::Notes(QStringList& notes) const {
    if (m_bar)
        notes << "знак «|» заменён на «¦»: «|» разделяет поля, когда вопрос идёт на станцию";
    if (m_missing.isEmpty())
        return;
    QStringList named;
    for (const QString& c : m_missing)
        named << "«" + c + "» (U+" +
                     QString::number(c.toUcs4().front(), 16).toUpper().rightJustified(4, '0') + ")";
    const bool one = m_missing.size() == 1;
    notes << "в кодировке Windows-1251 нет " + QString(one ? "символа " : "символов ") + named.join(", ") +
                 (one ? ", он заменён на «?»" : ", каждый заменён на «?»");
}
